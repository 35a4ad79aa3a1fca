# Stages for a long test run: `stage NAME command...` runs the command with errexit in a subshell,
# records whether it passed and how long it took, and goes on to the next stage even when one
# fails, so one red test does not hide whether the others pass. `stage_left_out NAME WHY` puts a
# part the run leaves out on purpose in the table, with why, and fails nothing. `stage_summary`
# prints the table and returns non-zero if any stage failed.
PELMUDF_STAGE_NAMES=()
PELMUDF_STAGE_RESULTS=()
PELMUDF_STAGE_SECONDS=()
PELMUDF_LEFT_OUT=()

stage() {
    local name=$1 started rc
    shift
    echo "== $name"
    started=$(date +%s)
    # The subshell is not part of a condition, so errexit holds inside it; the caller's errexit
    # is suspended only so that a failing stage does not end the run.
    set +e
    (
        set -e
        "$@"
    )
    rc=$?
    set -e
    PELMUDF_STAGE_NAMES+=("$name")
    PELMUDF_STAGE_SECONDS+=($(($(date +%s) - started)))
    if [ "$rc" -eq 0 ]; then
        PELMUDF_STAGE_RESULTS+=(pass)
    else
        PELMUDF_STAGE_RESULTS+=("FAIL ($rc)")
        echo "== $name: FAILED with status $rc" >&2
    fi
}

stage_left_out() {
    PELMUDF_STAGE_NAMES+=("$1")
    PELMUDF_STAGE_SECONDS+=(0)
    PELMUDF_STAGE_RESULTS+=("left out")
    PELMUDF_LEFT_OUT+=("$1: $2")
    echo "== $1: left out: $2" >&2
}

stage_summary() {
    local i failed=0 secs
    echo
    printf '%-28s %-10s %8s\n' stage result time
    for i in "${!PELMUDF_STAGE_NAMES[@]}"; do
        secs=${PELMUDF_STAGE_SECONDS[i]}
        printf '%-28s %-10s %5d:%02d\n' "${PELMUDF_STAGE_NAMES[i]}" "${PELMUDF_STAGE_RESULTS[i]}" \
            $((secs / 60)) $((secs % 60))
        case "${PELMUDF_STAGE_RESULTS[i]}" in
            pass | "left out") ;;
            *) failed=$((failed + 1)) ;;
        esac
    done
    for i in "${!PELMUDF_LEFT_OUT[@]}"; do
        echo "left out: ${PELMUDF_LEFT_OUT[i]}"
    done
    if [ "$failed" -ne 0 ]; then
        echo "$failed of ${#PELMUDF_STAGE_NAMES[@]} stages failed" >&2
        return 1
    fi
    echo "all $((${#PELMUDF_STAGE_NAMES[@]} - ${#PELMUDF_LEFT_OUT[@]})) stages passed"
}
