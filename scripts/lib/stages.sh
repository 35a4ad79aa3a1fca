# Stages for a long test run: `stage NAME command...` runs the command with errexit in a subshell,
# records whether it passed and how long it took, and goes on to the next stage even when one
# fails, so one red test does not hide whether the others pass. `stage_summary` prints the table
# and returns non-zero if any stage failed.
PELMUDF_STAGE_NAMES=()
PELMUDF_STAGE_RESULTS=()
PELMUDF_STAGE_SECONDS=()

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

# stage_left_out NAME WHY: a part the run could not try, as a row of the table, with WHY (what
# to do about it) under the table. It fails nothing.
PELMUDF_STAGE_NOTES=()
stage_left_out() {
    PELMUDF_STAGE_NAMES+=("$1")
    PELMUDF_STAGE_SECONDS+=(0)
    PELMUDF_STAGE_RESULTS+=("left out")
    PELMUDF_STAGE_NOTES+=("$1 left out: $2")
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
    local note
    for note in "${PELMUDF_STAGE_NOTES[@]}"; do
        echo "$note"
    done
    if [ "$failed" -ne 0 ]; then
        echo "$failed of ${#PELMUDF_STAGE_NAMES[@]} stages failed" >&2
        return 1
    fi
    if [ ${#PELMUDF_STAGE_NOTES[@]} -gt 0 ]; then
        echo "every stage run passed; ${#PELMUDF_STAGE_NOTES[@]} left out (above)"
    else
        echo "all ${#PELMUDF_STAGE_NAMES[@]} stages passed"
    fi
}
