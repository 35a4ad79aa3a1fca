# Shared by the scripts: where things are, and installing missing Debian packages.
PELMUDF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export PELMUDF_ROOT

# Installs the Debian packages (name or name:arch) that are not installed yet. As root it runs
# apt-get; otherwise it names what is missing and fails.
need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]} (install them, or run this as root)" >&2
        return 1
    fi
    for pkg in "${missing[@]}"; do
        case "$pkg" in
            *:i386)
                if ! dpkg --print-foreign-architectures | grep -qx i386; then
                    dpkg --add-architecture i386
                    PELMUDF_APT_UPDATED=""  # the new architecture's lists are not fetched yet
                fi
                ;;
        esac
    done
    echo "installing: ${missing[*]}" >&2
    if [ -z "${PELMUDF_APT_UPDATED:-}" ]; then
        apt-get -o DPkg::Lock::Timeout=900 update -q >&2
        PELMUDF_APT_UPDATED=1
    fi
    # Another apt may hold the lock (a parallel build, an unattended upgrade): wait for it.
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        "${missing[@]}" >&2
}

# package_available NAME: true when NAME is installed or the archive offers it. As root, lists
# that were never fetched (a fresh root) are fetched first.
package_available() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
    if [ "$(id -u)" -eq 0 ] && [ -z "${PELMUDF_APT_UPDATED:-}" ] &&
        ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        apt-get -o DPkg::Lock::Timeout=900 update -q >&2
        PELMUDF_APT_UPDATED=1
    fi
    # Read whole before matching: grep -q would leave at the first match, and apt-cache, still
    # writing, would die of SIGPIPE and fail the test under pipefail.
    local policy
    policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
    grep -q 'Candidate: [^(]' <<<"$policy"
}

# The clang runtime (sanitizers, libFuzzer) must be the installed clang's own version: prints
# its package after installing clang.
clang_runtime_package() {
    need_packages clang || return 1
    echo "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}

# How many jobs a build or a test run takes: PELMUDF_JOBS when set (a shared machine, CI),
# else one per core.
pelmudf_jobs() {
    local jobs=${PELMUDF_JOBS:-}
    [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || jobs=$(nproc)
    echo "$jobs"
}

# The time a release's files carry (file times in the packages, the DLLs' link stamp): the last
# commit's, so that two builds of one commit are byte for byte the same; outside a git checkout,
# the time of the top CMakeLists.txt.
pelmudf_source_date_epoch() {
    git -C "$PELMUDF_ROOT" log -1 --format=%ct 2>/dev/null ||
        stat -c %Y "$PELMUDF_ROOT/CMakeLists.txt"
}

# Configures and builds the native tree in $1 with the remaining arguments given to CMake;
# a trailing --target NAME builds that target only.
build_tree() {
    local dir=$1 target=()
    shift
    local args=("$@") n=$#
    if [ "$n" -ge 2 ] && [ "${args[n - 2]}" = --target ]; then
        target=(--target "${args[n - 1]}")
        args=("${args[@]:0:n-2}")
    fi
    cmake -S "$PELMUDF_ROOT" -B "$dir" "${args[@]}" >/dev/null
    cmake --build "$dir" -j "$(pelmudf_jobs)" "${target[@]}"
}
