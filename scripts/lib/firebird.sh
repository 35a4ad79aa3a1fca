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
    [ -n "$home" ] || {
        echo "no Firebird found: install a packaged one, or set PELMUDF_FIREBIRD_HOME to a" \
            "Firebird home or tree" >&2
        return 1
    }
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
    local home=$1 name=$2 version candidate candidates
    version=$(firebird_version "$home") || return 1
    candidates=("$home/bin/$name" "$home/bin/$name-fb")
    # A tree has its own programs, or none: the system's are another version's.
    firebird_is_tree "$home" || candidates+=("/usr/lib/firebird/$version/bin/$name"
        "/usr/lib/firebird/$version/bin/$name-fb" "/usr/bin/$name-fb" "/usr/sbin/$name"
        "/usr/bin/$name")
    for candidate in "${candidates[@]}"; do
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

# The character sets of 3, 4 and 5's private roots: of those the library's users declare, the
# ones not built into the engine (the system's fbintl.conf is a setting, never read).
firebird_private_intl_conf() {
    cat <<'CONF'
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
}

# write_firebird_root ROOT HOME UDF_DIR UDR_DIR [firebird.conf lines...]: the files of a root.
# PELMUDF_FIREBIRD_CONF, when set, holds more firebird.conf lines.
write_firebird_root() {
    local root=$1 home=$2 udf_dir=$3 udr_dir=$4 item security version
    shift 4
    version=$(firebird_version "$home") || return 1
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
    # The plugins of the version's own, copied: Firebird 4 and later refuse a plugin reached
    # through a symbolic link ("Actual module name does not match requested"), and a tree finds
    # even its engine through $(dir_plugins), which is the root's folder there. Never a hard
    # link: that changes the system's files (their link count and ctime).
    for item in "$home"/plugins/*.so; do
        cp -L "$item" "$root/plugins/$(basename "$item")"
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
    cp -L "$home/intl/libfbintl.so" "$root/intl/"
    if [ "${version%%.*}" -ge 6 ]; then
        # Firebird 6 makes every character set of fbintl.conf in CREATE DATABASE, and fails on
        # one the list lacks: the version's own list, from its tree (a source build).
        firebird_is_tree "$home" || { echo "Firebird $version at $home is not a tree" >&2; return 1; }
        cp -L "$home/intl/fbintl.conf" "$root/intl/fbintl.conf"
    else
        firebird_private_intl_conf >"$root/intl/fbintl.conf"
    fi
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

# Firebird 5 and 6 are tested where the release is Debian 13 or later (6 wants g++ 13 or
# later, which Debian 12 lacks): built from source there, once. PELMUDF_FIREBIRD5 and
# PELMUDF_FIREBIRD6 (ON or OFF) decide otherwise.
firebird_built_versions() { echo 5 6; }

firebird_wanted() {  # firebird_wanted 5|6
    local setting
    setting=PELMUDF_FIREBIRD$1
    case "${!setting:-auto}" in
        ON | on | 1) return 0 ;;
        OFF | off | 0) return 1 ;;
    esac
    local version
    version=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-0}")
    [ "${version%%.*}" -ge 13 ] 2>/dev/null
}

# The Firebirds the tests run on, one a line: every packaged one, and the ones built from
# source where wanted.
firebird_test_homes() {
    local versions=() version
    firebird_packaged_homes
    for version in $(firebird_built_versions); do
        firebird_wanted "$version" && versions+=("$version")
    done
    [ ${#versions[@]} -eq 0 ] || firebird_source_trees "${versions[@]}"
}

# unqualified_plan: isql's output with Firebird 6's plans as 3, 4 and 5 print them: the schema
# PUBLIC dropped and the quotes around names gone (PLAN ("PUBLIC"."T" INDEX ("PUBLIC"."T_KEY")) is
# PLAN (T INDEX (T_KEY))); a name in another schema keeps it, unquoted.
unqualified_plan() {
    sed -E 's/"PUBLIC"\.//g; s/"([^"]*)"/\1/g'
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

# firebird_engine HOME: the embedded engine's provider name, as the version names its plugin
# (Engine12 for 3, Engine13 for 4 and 5, Engine14 for 6): the newest one its plugins/ holds.
firebird_engine() {
    local engine
    engine=$(find "$1/plugins/" -maxdepth 1 -name 'libEngine[0-9]*.so' -printf '%f\n' |
        sed 's/^lib\(Engine[0-9]*\)\.so$/\1/' | sort -V | tail -n 1)
    [ -n "$engine" ] || { echo "no engine plugin in $1/plugins" >&2; return 1; }
    echo "$engine"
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
    engine=$(firebird_engine "$home") || return 1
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
# server listening on a free port of 127.0.0.1 only. Started as root, it runs as the `firebird`
# user where the system has one (a packaged Firebird), else as `nobody`. Exports FIREBIRD_PORT
# and FIREBIRD_PASSWORD_FILE, and the root's environment, so that isql-fb is the version's own
# client. stop_firebird_server WORK stops it.
start_firebird_server() {
    local work=$1 udf_dir udr_dir root="$1/root" port password home user attempt
    udf_dir=$(cd "$2" && pwd)
    udr_dir=$(cd "$3" && pwd)
    home=$(firebird_default_home) || return 1
    mkdir -p "$work/db"
    password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    (umask 077; echo "$password" >"$work/sysdba.password")
    local run=()
    if [ "$(id -u)" -eq 0 ]; then
        user=firebird
        id -u "$user" >/dev/null 2>&1 || user=nobody
        # setpriv runs the server itself (no process in between), so its pid is the server's.
        run=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --)
    fi
    # A port the kernel has just found free may be taken before the server binds it: then the
    # server fails, and another port is tried.
    for attempt in 1 2 3 4 5; do
        port=$(free_tcp_port)
        write_firebird_root "$root" "$home" "$udf_dir" "$udr_dir" \
            "RemoteServicePort = $port" "RemoteBindAddress = 127.0.0.1" || return 1
        if [ "$attempt" -eq 1 ]; then
            # The security database is set up embedded, before any server holds it.
            create_security_database "$root" "$home" "$password" >"$work/security.log" 2>&1 ||
                { cat "$work/security.log" >&2; return 1; }
            firebird_root_environment "$root" "$home"
            export PELMUDF_FIREBIRD_VERSION
            PELMUDF_FIREBIRD_VERSION=$(firebird_version "$home")
            chmod a+rx "$work" "$root"
            touch "$root/firebird.log"
            [ ${#run[@]} -eq 0 ] || chown -R "$user:" "$root/$(firebird_security_name "$home")" \
                "$root/lock" "$root/firebird.log" "$work/db"
        fi
        "${run[@]}" env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" \
            ${LD_LIBRARY_PATH:+LD_LIBRARY_PATH="$LD_LIBRARY_PATH"} \
            "$root/bin/firebird" >"$work/server.out" 2>&1 &
        echo $! >"$work/server.pid"
        local pid=$! i
        for i in $(seq 1 100); do
            # Only the server's own listening socket counts: any other process's on the port
            # would have the tests talk to a server not theirs.
            if process_listens_on "$pid" "$port"; then
                export FIREBIRD_PORT=$port FIREBIRD_PASSWORD_FILE="$work/sysdba.password"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_firebird_server "$work"
        echo "the Firebird server did not listen on port $port (attempt $attempt):" >&2
        cat "$work/server.out" "$root/firebird.log" 2>/dev/null | tail -n 20 >&2
    done
    return 1
}

# free_tcp_port: a port of 127.0.0.1 that no one holds now, as the kernel hands one out.
free_tcp_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])' 2>/dev/null || echo $((20000 + RANDOM % 20000))
}

# process_listens_on PID PORT: true when process PID itself holds a socket listening on
# 127.0.0.1:PORT (or on every address at PORT), as /proc shows it.
process_listens_on() {
    local pid=$1 port inode fd
    port=$(printf '%04X' "$2")
    # /proc/net/tcp: the local address is hex ADDRESS:PORT, state 0A is LISTEN, field 10 the
    # socket's inode, which the process's descriptors name as socket:[inode].
    for inode in $(awk -v a="0100007F:$port" -v any="00000000:$port" \
        '($2 == a || $2 == any) && $4 == "0A" { print $10 }' /proc/net/tcp 2>/dev/null); do
        for fd in /proc/"$pid"/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
        done
    done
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

# Firebird 5 and 6 are packaged nowhere we reach, so the tests build them from their source
# tarballs, once: each tree lands in PELMUDF_CACHE (default /var/cache/pelmudf) under the
# tarball's SHA-256 and the build recipe's, and a new tarball, a changed recipe or a missing tree
# builds again.
FIREBIRD5_SOURCE_NAME=firebird-5.0.4.tar.xz
FIREBIRD6_SOURCE_NAME=firebird-6.0-master-f2a513ef2b.tar.xz
FIREBIRD_BUILD_PACKAGES=(build-essential autoconf automake libtool libtool-bin pkg-config unzip
    libtommath-dev libtomcrypt-dev libicu-dev zlib1g-dev libedit-dev libncurses-dev libre2-dev
    cmake libboost-dev xz-utils file)

# firebird_source_name 5|6: the tarball's file name.
firebird_source_name() {
    local name=FIREBIRD$1_SOURCE_NAME
    echo "${!name}"
}

# firebird_source_origin 5|6: where a tarball of that source comes from.
firebird_source_origin() {
    case "$1" in
        5) echo "the source tarball of the v5.0.4 release, https://github.com/FirebirdSQL/firebird/releases" ;;
        6) echo "Firebird's main branch at commit f2a513ef2b, https://github.com/FirebirdSQL/firebird, as a .tar.xz" ;;
    esac
}

# firebird_source 5|6: the tarball, from PELMUDF_FIREBIRD<N>_SOURCE or ../shared/hosts beside
# the clone; where it is not, says where it goes and how to leave that Firebird out.
firebird_source() {
    local version=$1 setting name candidate
    setting=PELMUDF_FIREBIRD${version}_SOURCE
    name=$(firebird_source_name "$version")
    for candidate in "${!setting:-}" "$PELMUDF_ROOT/../shared/hosts/$name"; do
        [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return 0; }
    done
    echo "its source $name is not there: put it in ../shared/hosts beside the clone or name" \
        "it in $setting ($(firebird_source_origin "$version"));" \
        "PELMUDF_FIREBIRD$version=OFF leaves it out quietly" >&2
    return 1
}

# firebird_source_trees 5|6...: builds what is not cached yet, the versions side by side (their
# builds' serial steps overlap: the cheapest way to build both on few cores), and prints the
# trees (bin/isql, lib/, plugins/, include/...) in the order asked.
firebird_source_trees() {
    local version sources=() source sum cache dirs=() pids=() failed=0 i recipe
    local versions_asked=("$@")
    cache=${PELMUDF_CACHE:-/var/cache/pelmudf}
    recipe=$(firebird_build_recipe)
    for version in "$@"; do
        source=$(firebird_source "$version") || return 1
        sum=$(sha256sum "$source" | cut -d' ' -f1)
        sources+=("$source")
        dirs+=("$cache/firebird$version-$sum-$recipe")
    done
    for i in "${!dirs[@]}"; do
        # A tree cached before it was checked is checked now, and built again if it fails.
        if [ -e "${dirs[i]}/ready" ] && [ ! -e "${dirs[i]}/checked" ] &&
            ! firebird_check_tree "${versions_asked[i]}" "${dirs[i]}"; then
            echo "the cached Firebird ${versions_asked[i]} tree ${dirs[i]} failed its check:" \
                "building it again" >&2
            rm -f "${dirs[i]}/ready"
        fi
        [ -e "${dirs[i]}/ready" ] && continue
        need_packages "${FIREBIRD_BUILD_PACKAGES[@]}" >&2 || return 1
        mkdir -p "$cache"
        firebird_build_tree "${versions_asked[i]}" "${sources[i]}" "${dirs[i]}" &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[i]}" || failed=1
    done
    [ "$failed" -eq 0 ] || return 1
    for i in "${!dirs[@]}"; do
        echo "${dirs[i]}/firebird"
    done
}

# What the tests use of a Firebird, and no more, in the order the upstream build makes it: the
# client, the engine, character sets, the server, isql, gfix, gbak and ib_util, the UDR engine,
# Srp's user manager, the headers, the messages and time zones. Left out: gpre and the databases
# it needs, the other utilities and plugins, and the examples.
FIREBIRD_BUILD_TARGETS=(updateBuildNum export_lists external updateCloopInterfaces rest yvalve
    boot engine fbintl firebird_server isql gfix gbak ibutil udr srp_user_management
    include_generic)

# firebird_build_recipe: a short digest of how a tree is built (the build's code as bash holds
# it, comments left out, its targets and its packages), so that a tree built another way is not
# taken for this one.
firebird_build_recipe() {
    { declare -f firebird_build_tree; echo "${FIREBIRD_BUILD_TARGETS[*]}"
      echo "${FIREBIRD_BUILD_PACKAGES[*]}"; } | sha256sum | cut -c1-12
}

# firebird_build_tree 5|6 SOURCE DIR: builds the tarball into DIR/firebird (one builder at a
# time per tree; the others wait for it), with PELMUDF_JOBS jobs (default: every core), and
# marks it ready only once firebird_check_tree passes.
firebird_build_tree() {
    local version=$1 source=$2 dir=$3
    (
        flock 9
        [ -e "$dir/ready" ] && exit 0
        local jobs=${PELMUDF_JOBS:-$(nproc)} log="$dir.log" target started=$SECONDS auto
        echo "building $(basename "$source") into $dir with $jobs jobs (minutes)" >&2
        rm -rf "$dir.build" "$dir" "$dir.tmp"
        mkdir -p "$dir.build" "$dir.tmp"
        tar -xJf "$source" -C "$dir.build" --strip-components=1
        (
            # A temporary folder of the build's own: the upstream scripts write fixed names
            # there (writeBuildNum.sh compiles and runs $TMPDIR/test.cpp to learn the ODS
            # version, and names the engine 0 when it cannot), so two builds side by side
            # sharing /tmp undo each other's files.
            export TMPDIR="$dir.tmp" TMP="$dir.tmp" TEMP="$dir.tmp"
            cd "$dir.build"
            # No debugging data (it would be stripped anyway), and -O1 for the release's -O3:
            # the same engine to the tests, built in three quarters of the time.
            sed -i 's/^COMMON_FLAGS=-ggdb /COMMON_FLAGS=/; s/^OPTIMIZE_FLAGS=-O3 /OPTIMIZE_FLAGS=-O1 /' \
                builds/posix/prefix.linux*
            ./autogen.sh --prefix=/opt/firebird --enable-binreloc
            # The first step of the upstream sequence (master_process), which the targets lack.
            auto=$(ls gen/autoconfig.auto src/include/gen/autoconfig.auto 2>/dev/null | head -n 1)
            mkdir -p src/include/gen
            ln -sf "$PWD/$auto" src/include/gen/autoconfig.h
            for target in "${FIREBIRD_BUILD_TARGETS[@]}"; do
                make -C gen TARGET=Release -j"$jobs" "$target"
            done
        ) >"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
        mkdir -p "$dir"
        cp -a "$dir.build/gen/Release/firebird" "$dir/firebird"
        # What is left of debugging data (the libraries built apart), gone: private roots copy
        # the plugins.
        find "$dir/firebird" -type f \( -name '*.so*' -o -perm -u+x \) -exec sh -c \
            'file -b "$1" | grep -q ELF && strip --strip-debug "$1"' sh {} \; 2>/dev/null
        rm -rf "$dir.build" "$dir.tmp"
        firebird_check_tree "$version" "$dir" || exit 1
        touch "$dir/ready"
        echo "built $(basename "$source") in $((SECONDS - started)) s" >&2
    ) 9>"$dir.lock"
}

# firebird_engine_expected 5|6: the engine plugin a build of that version must name.
firebird_engine_expected() {
    case "$1" in
        5) echo Engine13 ;;
        6) echo Engine14 ;;
        *) echo "no engine known for Firebird $1" >&2; return 1 ;;
    esac
}

# firebird_check_tree 5|6 DIR: what the tests rely on of the tree in DIR/firebird: its engine
# plugin is the version's own, a server of it starts on a private root, and a database can be
# created through it. Marks DIR checked when all hold; otherwise says what failed, naming the
# tree and its build log, and fails.
firebird_check_tree() {
    local version=$1 dir=$2 tree="$2/firebird" expected engine work failure=""
    rm -f "$dir/checked"
    expected=$(firebird_engine_expected "$version") || return 1
    engine=$(firebird_engine "$tree" 2>&1) || engine="none"
    if [ "$engine" != "$expected" ]; then
        failure="its engine plugin is $engine, not $expected (a build that could not learn its ODS version)"
    else
        work=$(mktemp -d "${TMPDIR:-/tmp}/pelmudf-fbcheck.XXXXXX")
        mkdir -p "$work/modules"
        if ! failure=$(
            set -e
            export PELMUDF_FIREBIRD_HOME=$tree
            trap 'stop_firebird_server "$work"' EXIT
            start_firebird_server "$work" "$work/modules" "$work/modules" 2>&1 ||
                { echo "its server did not start"; exit 1; }
            echo "CREATE DATABASE 'inet://127.0.0.1:$FIREBIRD_PORT/$work/db/check.fdb'
                USER SYSDBA PASSWORD '$(cat "$FIREBIRD_PASSWORD_FILE")';
                SELECT RDB\$RELATION_ID FROM RDB\$DATABASE; COMMIT;" |
                isql-fb -q -b 2>&1 || { echo "its server could not create a database"; exit 1; }
        ); then
            failure=$(echo "$failure" | tail -n 8)
        else
            failure=""
        fi
        rm -rf "$work"
    fi
    if [ -n "$failure" ]; then
        echo "Firebird $version's tree $tree is not usable: $failure; its build log is $dir.log" >&2
        return 1
    fi
    touch "$dir/checked"
}
