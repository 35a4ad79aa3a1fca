# Firebird for the tests, benchmarks and demo, each in a private root of its own: firebird.conf,
# plugins.conf, databases.conf and a security database written whole here, never read from the
# system's (/etc/firebird, /var/lib/firebird), and the version's own binaries, never a wrapper
# that picks a version and sets FIREBIRD itself (Debian 13's /usr/bin/isql-fb).
#
# A Firebird is named by its home: a packaged one (/usr/lib/<triplet>/firebird/4.0) or a tree
# such as a source build's gen/Release/firebird. PELMUDF_FIREBIRD_HOME picks one; by default the
# newest packaged one.

# The packages of the newest Firebird the release offers (4.0 on Debian 13, 3.0 on Debian 12).
firebird_packages() {
    local version
    for version in 5.0 4.0 3.0; do
        if package_available "firebird$version-server"; then
            echo "firebird$version-server firebird$version-utils firebird-dev"
            return 0
        fi
    done
    echo "no Firebird server package in this release's archive" >&2
    return 1
}

# Every packaged Firebird home, oldest first.
firebird_packaged_homes() {
    local home
    for home in /usr/lib/*/firebird/[0-9]*.[0-9]*; do
        [ -d "$home/plugins" ] && echo "$home"
    done | sort -t/ -k6 -V
}

firebird_default_home() {
    if [ -n "${PELMUDF_FIREBIRD_HOME:-}" ]; then
        echo "$PELMUDF_FIREBIRD_HOME"
        return 0
    fi
    local home
    home=$(firebird_packaged_homes | tail -n 1)
    [ -n "$home" ] || { echo "no Firebird found (install $(firebird_packages))" >&2; return 1; }
    echo "$home"
}

# firebird_version HOME: 3.0, 4.0, 5.0...
firebird_version() {
    local home=$1 name
    case "$(basename "$home")" in
        [0-9]*.[0-9]*) basename "$home"; return 0 ;;
    esac
    name=$(basename "$(readlink -f "$home/lib/libfbclient.so")")
    name=${name#libfbclient.so.}
    [[ "$name" =~ ^[0-9]+\.[0-9]+ ]] || { echo "cannot tell the version of $home" >&2; return 1; }
    echo "${BASH_REMATCH[0]}"
}

# A tree carries its own client library; a packaged Firebird uses the system's.
firebird_is_tree() {
    [ -e "$1/lib/libfbclient.so" ] && [ -x "$1/bin/isql" ]
}

# firebird_tool HOME NAME (isql, firebird, gsec...): the version's own program, never a script.
firebird_tool() {
    local home=$1 name=$2 version candidate
    version=$(firebird_version "$home") || return 1
    for candidate in "$home/bin/$name" "$home/bin/$name-fb" \
        "/usr/lib/firebird/$version/bin/$name" "/usr/lib/firebird/$version/bin/$name-fb" \
        "/usr/bin/$name-fb" "/usr/sbin/$name" "/usr/bin/$name"; do
        [ -f "$candidate" ] && [ -x "$candidate" ] || continue
        # Debian 13's /usr/bin/isql-fb is a shell script that chooses a version itself.
        [ "$(head -c 4 "$candidate" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        echo "$candidate"
        return 0
    done
    echo "no $name program for Firebird $version in $home" >&2
    return 1
}

# firebird_security_name HOME: the security database's file name the version uses.
firebird_security_name() {
    local version
    version=$(firebird_version "$1") || return 1
    echo "security${version%%.*}.fdb"
}

# write_firebird_root ROOT HOME UDF_DIR UDR_DIR [firebird.conf lines...]: the files of a root.
# PELMUDF_FIREBIRD_CONF, when set, holds more firebird.conf lines.
write_firebird_root() {
    local root=$1 home=$2 udf_dir=$3 udr_dir=$4 item security
    shift 4
    security="$root/$(firebird_security_name "$home")"
    mkdir -p "$root/bin" "$root/intl" "$root/plugins" "$root/lock"
    {
        echo "# A private root of PelmUdf's tests: every setting here, nothing from the system."
        echo "UdfAccess = Restrict $udf_dir"
        echo "SecurityDatabase = $security"
        echo "ServerMode = Super"
        echo "AuthServer = Srp"
        echo "AuthClient = Srp"
        echo "UserManager = Srp"
        printf '%s\n' "$@"
        # More settings a test asks for (one a line), in every root it makes, server or not.
        [ -z "${PELMUDF_FIREBIRD_CONF:-}" ] || printf '%s\n' "$PELMUDF_FIREBIRD_CONF"
    } >"$root/firebird.conf"
    # A UDR engine of the version's own, copied: Firebird 4 and later refuse a plugin reached
    # through a link ("Actual module name does not match requested"), and a tree finds even its
    # engine through $(dir_plugins), which is the root's folder there.
    # A hard link is no link to the engine, and costs nothing where the file system allows it.
    for item in "$home"/plugins/*.so; do
        ln "$(readlink -f "$item")" "$root/plugins/$(basename "$item")" 2>/dev/null ||
            cp "$(readlink -f "$item")" "$root/plugins/$(basename "$item")"
    done
    cat >"$root/plugins.conf" <<CONF
Plugin = UDR {
	Module = $root/plugins/libudr_engine.so
	Config = UDR_config
}
Config = UDR_config {
	path = $udr_dir
}
CONF
    cat >"$root/databases.conf" <<CONF
security.db = $security
{
	RemoteAccess = false
}
CONF
    # The engine looks for its character sets beside the real path of intl/, so a link to the
    # system's copy leaves WIN1252 "not installed": intl/ must be a real copy.
    # Of the character sets the library's users declare, those not built into the engine.
    cp -L "$home/intl/libfbintl.so" "$root/intl/"
    cat >"$root/intl/fbintl.conf" <<'CONF'
intl_module = builtin {
    icu_versions = default
}
intl_module = fbintl {
    filename = $(root)/intl/fbintl
    icu_versions = default
}
charset = ISO8859_1 {
    intl_module = fbintl
    collation = ISO8859_1
    collation = ISO8859_1_UNICODE
    collation = DA_DA
    collation = DE_DE
    collation = DU_NL
    collation = EN_UK
    collation = EN_US
    collation = ES_ES
    collation = ES_ES_CI_AI
    collation = FI_FI
    collation = FR_CA
    collation = FR_FR
    collation = IS_IS
    collation = IT_IT
    collation = NO_NO
    collation = SV_SV
    collation = PT_BR
    collation = PT_PT
}
charset = WIN1252 {
    intl_module = fbintl
    collation = WIN1252
    collation = WIN1252_UNICODE
    collation = PXW_INTL
    collation = PXW_INTL850
    collation = PXW_NORDAN4
    collation = WIN_PTBR
    collation = PXW_SPAN
    collation = PXW_SWEDFIN
}
CONF
    ln -sfn "$home/firebird.msg" "$root/firebird.msg"
    [ -d "$home/tzdata" ] && ln -sfn "$home/tzdata" "$root/tzdata"
    # The version's programs under the names the scripts call, ahead of any wrapper on PATH.
    local tool name
    for name in isql firebird gsec gfix gbak; do
        tool=$(firebird_tool "$home" "$name" 2>/dev/null) || continue
        ln -sfn "$tool" "$root/bin/$name"
        [ "$name" = isql ] && ln -sfn "$tool" "$root/bin/isql-fb"
    done
    [ -e "$root/bin/isql-fb" ] || { firebird_tool "$home" isql; return 1; }
    return 0
}

# Firebird 5 is tested where the release is Debian 13 or later (PELMUDF_FIREBIRD5=ON or OFF
# decides elsewhere): it is built from source there, once.
firebird5_wanted() {
    case "${PELMUDF_FIREBIRD5:-auto}" in
        ON | on | 1) return 0 ;;
        OFF | off | 0) return 1 ;;
    esac
    local version
    version=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-0}")
    [ "${version%%.*}" -ge 13 ] 2>/dev/null
}

# The Firebirds the tests run on, one a line: every packaged one, and Firebird 5 where wanted.
firebird_test_homes() {
    firebird_packaged_homes
    if firebird5_wanted; then
        firebird5_tree || return 1
    fi
}

# The environment every program of a root runs in.
firebird_root_environment() {
    local root=$1 home=$2
    export FIREBIRD=$root FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock"
    export PATH="$root/bin:$PATH"
    if firebird_is_tree "$home"; then
        export LD_LIBRARY_PATH="$home/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    fi
}

# make_firebird_root ROOT UDF_DIR [UDR_DIR]: an embedded Firebird of our own, of the version at
# PELMUDF_FIREBIRD_HOME (default: the newest packaged), that loads UDF modules from UDF_DIR only
# and UDR modules from UDR_DIR (default: UDF_DIR). No server process, no password; databases are
# plain files. Exports FIREBIRD, FIREBIRD_LOCK, ISC_USER and PATH (with the version's isql-fb
# first), and LD_LIBRARY_PATH for a tree that brings its own client library.
make_firebird_root() {
    local root=$1 udf_dir udr_dir home version engine
    udf_dir=$(cd "$2" && pwd)
    udr_dir=$(cd "${3:-$2}" && pwd)
    home=$(firebird_default_home) || return 1
    version=$(firebird_version "$home") || return 1
    engine=Engine13
    [ "${version%%.*}" -ge 4 ] || engine=Engine12
    write_firebird_root "$root" "$home" "$udf_dir" "$udr_dir" "Providers = $engine" || return 1
    firebird_root_environment "$root" "$home"
    export ISC_USER=SYSDBA PELMUDF_FIREBIRD_VERSION=$version
    unset ISC_PASSWORD
    create_security_database "$root" "$home" >"$root/security.log" 2>&1 ||
        { cat "$root/security.log" >&2; return 1; }
}

# create_security_database ROOT HOME [PASSWORD]: a new, empty security database made by the
# version itself (the right ODS), with SYSDBA in it when a password is given.
create_security_database() {
    local root=$1 home=$2 password=${3:-} security
    security="$root/$(firebird_security_name "$home")"
    rm -f "$security"
    echo "CREATE DATABASE '$security'; COMMIT;" |
        FIREBIRD=$root FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" \
            "$root/bin/isql-fb" -q -b -user SYSDBA || return 1
    [ -z "$password" ] && return 0
    echo "CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp; COMMIT;" |
        FIREBIRD=$root FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" \
            "$root/bin/isql-fb" -q -b -user SYSDBA "$security"
}

# start_firebird_server WORK UDF_DIR UDR_DIR: a Firebird server process of our own, as a DBA
# runs one, of the version at PELMUDF_FIREBIRD_HOME: a private root in WORK/root with its own
# security database (SYSDBA's password in WORK/sysdba.password, readable by its owner only), the
# server listening on a free port of 127.0.0.1 only, run as the `firebird` user when started as
# root. Exports FIREBIRD_PORT and FIREBIRD_PASSWORD_FILE, and the root's environment, so that
# isql-fb is the version's own client. stop_firebird_server WORK stops it.
start_firebird_server() {
    local work=$1 udf_dir udr_dir root="$1/root" port password home
    udf_dir=$(cd "$2" && pwd)
    udr_dir=$(cd "$3" && pwd)
    home=$(firebird_default_home) || return 1
    port=$(( 20000 + RANDOM % 20000 ))
    write_firebird_root "$root" "$home" "$udf_dir" "$udr_dir" \
        "RemoteServicePort = $port" "RemoteBindAddress = 127.0.0.1" || return 1
    mkdir -p "$work/db"
    password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    (umask 077; echo "$password" >"$work/sysdba.password")
    # The security database is set up embedded, before any server holds it.
    create_security_database "$root" "$home" "$password" >"$work/security.log" 2>&1 ||
        { cat "$work/security.log" >&2; return 1; }
    firebird_root_environment "$root" "$home"
    export PELMUDF_FIREBIRD_VERSION
    PELMUDF_FIREBIRD_VERSION=$(firebird_version "$home")
    chmod a+rx "$work" "$root"
    local run=()
    if [ "$(id -u)" -eq 0 ]; then
        chown -R firebird: "$root/$(firebird_security_name "$home")" "$root/lock" "$work/db"
        run=(runuser -u firebird --)
    fi
    "${run[@]}" env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" \
        ${LD_LIBRARY_PATH:+LD_LIBRARY_PATH="$LD_LIBRARY_PATH"} \
        "$root/bin/firebird" >"$work/server.out" 2>&1 &
    echo $! >"$work/server.pid"
    local i
    for i in $(seq 1 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            export FIREBIRD_PORT=$port FIREBIRD_PASSWORD_FILE="$work/sysdba.password"
            return 0
        fi
        sleep 0.1
    done
    echo "the Firebird server did not start:" >&2
    cat "$work/server.out" "$root/firebird.log" 2>/dev/null >&2
    return 1
}

stop_firebird_server() {
    local work=$1 pid
    [ -f "$work/server.pid" ] || return 0
    pid=$(cat "$work/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

# What the system's hosts keep that no test may touch: Firebird's settings and security
# databases, and MariaDB's plugin folder (mariadb-install-db --user re-owns and re-modes a
# folder there). One line a file or folder, metadata included: its mode, owner, link count,
# size, change times and, where this user can read it, its checksum (without root, Debian's
# SYSDBA.password is metadata only).
firebird_system_files_digest() {
    local file sum
    # find fails on a folder this user cannot read, or a host that is not installed.
    { find /etc/firebird /var/lib/firebird/*/system /usr/lib/mysql/plugin -print0 2>/dev/null ||
        true; } | sort -z | while IFS= read -r -d '' file; do
            sum=-
            if [ -f "$file" ] && [ -r "$file" ]; then
                sum=$(sha256sum <"$file" | cut -d' ' -f1)
            fi
            echo "$(stat -c '%n %A %U:%G %h %s %Y %Z' "$file") $sum"
        done
}

# Firebird 5 is packaged nowhere we reach, so the tests build it from its source tarball, once:
# the tree lands in PELMUDF_CACHE (default /var/cache/pelmudf) under the tarball's SHA-256, and
# a new tarball, or a missing tree, builds again. Prints the tree (bin/isql, lib/, plugins/...).
FIREBIRD5_SOURCE_NAME=firebird-5.0.4.tar.xz
FIREBIRD5_BUILD_PACKAGES=(build-essential autoconf automake libtool libtool-bin pkg-config unzip
    libtommath-dev libtomcrypt-dev libicu-dev zlib1g-dev libedit-dev libncurses-dev libre2-dev
    cmake libboost-dev xz-utils file)

firebird5_source() {
    local candidate
    for candidate in "${PELMUDF_FIREBIRD5_SOURCE:-}" \
        "$PELMUDF_ROOT/../shared/hosts/$FIREBIRD5_SOURCE_NAME" \
        "/work/shared/hosts/$FIREBIRD5_SOURCE_NAME"; do
        [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return 0; }
    done
    echo "the Firebird 5 source $FIREBIRD5_SOURCE_NAME is not there (set PELMUDF_FIREBIRD5_SOURCE)" >&2
    return 1
}

firebird5_tree() {
    local source sum cache dir jobs
    source=$(firebird5_source) || return 1
    sum=$(sha256sum "$source" | cut -d' ' -f1)
    cache=${PELMUDF_CACHE:-/var/cache/pelmudf}
    dir="$cache/firebird5-$sum"
    if [ ! -e "$dir/ready" ]; then
        need_packages "${FIREBIRD5_BUILD_PACKAGES[@]}" >&2 || return 1
        mkdir -p "$cache"
        (
            flock 9
            [ -e "$dir/ready" ] && exit 0
            echo "building Firebird 5 from $source into $dir (minutes)" >&2
            rm -rf "$dir.build" "$dir"
            mkdir -p "$dir.build"
            tar -xJf "$source" -C "$dir.build" --strip-components=1
            jobs=${PELMUDF_JOBS:-$(nproc)}
            [ "$jobs" -le 6 ] || jobs=6
            (cd "$dir.build" && ./autogen.sh --prefix=/opt/firebird --enable-binreloc &&
                make -j"$jobs") >"$cache/firebird5-$sum.log" 2>&1 ||
                { tail -n 40 "$cache/firebird5-$sum.log" >&2; exit 1; }
            mkdir -p "$dir"
            cp -a "$dir.build/gen/Release/firebird" "$dir/firebird"
            # Without debugging symbols the engine is a tenth of its size, and private roots
            # copy it where links are refused.
            find "$dir/firebird" -type f \( -name '*.so' -o -perm -u+x \) -exec sh -c \
                'file -b "$1" | grep -q ELF && strip --strip-debug "$1"' sh {} \; 2>/dev/null
            rm -rf "$dir.build"
            touch "$dir/ready"
        ) 9>"$dir.lock" || return 1
    fi
    echo "$dir/firebird"
}
