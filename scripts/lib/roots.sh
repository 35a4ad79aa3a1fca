# Debian roots of our own, for a command that must not run on the machine itself (another
# release: scripts/debian13; installing the project's packages: the package tests). A root is
# built once by debootstrap and cached; what runs in it mounts the system's pseudo-filesystems
# inside a mount namespace of its own, so they go with it however it ends.

# private_mounts CMD...: runs CMD in a mount namespace of its own whose mounts reach no other.
# Inside a chroot (a root of scripts/debian13) / is no mount point and its propagation cannot
# be changed: there the namespace around the chroot is private already, and a copy of it is too.
private_mounts() {
    if unshare --mount --propagation private -- true 2>/dev/null; then
        unshare --mount --propagation private -- "$@"
    else
        unshare --mount --propagation unchanged -- "$@"
    fi
}

# The mirror of the first Debian source apt uses here that is not the security archive.
debian_mirror() {
    local uri
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' \
        /etc/apt/sources.list 2>/dev/null || true)
    echo "${uri:-http://deb.debian.org/debian}"
}

# debian_root ROOT SUITE [PACKAGES...]: makes sure ROOT holds a minimal Debian SUITE with
# PACKAGES installed, building it when it is missing or was built with other packages. Services
# never start in it (policy-rc.d). One builder at a time; the others wait for its root.
debian_root() {
    local root=$1 suite=$2
    shift 2
    root_is_ready "$root" "$suite" "$@" && return 0
    mkdir -p "$(dirname "$root")"
    (
        flock 9
        root_is_ready "$root" "$suite" "$@" && exit 0
        build_debian_root "$root" "$suite" "$@"
    ) 9>"$root.lock"
}

# A root asked for with packages must have been built with those; one asked for without is
# ready once built (what ran in it since may have installed more).
root_is_ready() {
    local root=$1 suite=$2
    shift 2
    [ -e "$root/.pelmudf-root-ready" ] || return 1
    [ $# -eq 0 ] || [ "$(cat "$root/.pelmudf-root-ready")" = "$suite $*" ]
}

build_debian_root() {
    local root=$1 suite=$2 tmp="$1.new" mirror
    shift 2
    mirror=$(debian_mirror)
    command -v debootstrap >/dev/null || {
        apt-get -o DPkg::Lock::Timeout=900 update -q >&2
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
            debootstrap >&2
    }
    echo "building a Debian $suite root in $root from $mirror${*:+, with $*}" >&2
    rm -rf "$tmp"
    mkdir -p "$tmp"
    debootstrap --variant=minbase "$suite" "$tmp" "$mirror" >"$tmp.log" 2>&1 ||
        { tail -n 30 "$tmp.log" >&2; return 1; }
    printf '#!/bin/sh\nexit 101\n' >"$tmp/usr/sbin/policy-rc.d"
    chmod 755 "$tmp/usr/sbin/policy-rc.d"
    cp -L /etc/resolv.conf "$tmp/etc/resolv.conf" 2>/dev/null || true
    # debootstrap leaves some packages unconfigured; finish them with /proc mounted, then
    # install what was asked for.
    private_mounts sh -c '
        root=$1
        shift
        mount -t proc proc "$root/proc" &&
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            DEBIAN_FRONTEND=noninteractive apt-get --fix-broken install -y -q &&
        if [ $# -gt 0 ]; then
            chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
                DEBIAN_FRONTEND=noninteractive sh -c "apt-get update -q &&
                apt-get install -y -q --no-install-recommends $* && apt-get clean"
        fi' sh "$tmp" "$@" >>"$tmp.log" 2>&1 || { tail -n 30 "$tmp.log" >&2; return 1; }
    echo "$suite $*" >"$tmp/.pelmudf-root-ready"
    rm -rf "$root"
    mv "$tmp" "$root"
    rm -f "$tmp.log"
}

# mount_root_system ROOT: /proc, /sys, /dev, /dev/pts and /dev/shm inside ROOT. Call it in a
# mount namespace of the caller's own (private_mounts).
mount_root_system() {
    local root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
}

# mount_bind SOURCE ROOT TARGET [ro]: SOURCE seen at TARGET inside ROOT, read-only with ro.
mount_bind() {
    mkdir -p "$2$3"
    mount --bind "$1" "$2$3"
    [ "${4:-}" != ro ] || mount -o remount,bind,ro "$2$3"
}

# mount_throwaway_copy BASE COPY SCRATCH: COPY shows BASE, and whatever is written there goes
# to SCRATCH, never to BASE (an overlay; a full copy where overlays are refused). In a mount
# namespace of the caller's own.
mount_throwaway_copy() {
    local base=$1 copy=$2 scratch=$3
    mkdir -p "$copy" "$scratch/upper" "$scratch/work"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$scratch/upper,workdir=$scratch/work" \
        "$copy" 2>/dev/null || cp -a "$base/." "$copy/"
}
