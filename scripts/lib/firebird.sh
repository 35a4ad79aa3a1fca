# An embedded Firebird of our own: a private root directory, named by FIREBIRD, whose
# firebird.conf lets the engine load UDF modules from one directory only. No server process,
# no password; databases are plain files.
FIREBIRD_SYSTEM_ROOT=${FIREBIRD_SYSTEM_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FIREBIRD_PACKAGES=(firebird3.0-server firebird3.0-utils firebird-dev)

# make_firebird_root ROOT UDF_DIR [UDR_DIR]: fills ROOT and exports FIREBIRD and ISC_USER for
# it. With UDR_DIR, the UDR engine loads its modules from there instead of the system's folder.
make_firebird_root() {
    local root=$1 udf_dir udr_dir=${3:-}
    udf_dir=$(cd "$2" && pwd)
    mkdir -p "$root/intl"
    sed -e 's/^[[:space:]]*UdfAccess[[:space:]]*=.*$//' "$FIREBIRD_SYSTEM_ROOT/firebird.conf" \
        >"$root/firebird.conf"
    printf '\nUdfAccess = Restrict %s\n' "$udf_dir" >>"$root/firebird.conf"
    local item
    for item in firebird.msg databases.conf; do
        ln -sfn "$FIREBIRD_SYSTEM_ROOT/$item" "$root/$item"
    done
    if [ -z "$udr_dir" ]; then
        ln -sfn "$FIREBIRD_SYSTEM_ROOT/plugins" "$root/plugins"
        ln -sfn "$FIREBIRD_SYSTEM_ROOT/plugins.conf" "$root/plugins.conf"
    else
        # The UDR engine's folder is set in plugins.conf; the plugins themselves stay the
        # system's, linked one by one, since $(dir_plugins) names the system folder anyway.
        udr_dir=$(cd "$udr_dir" && pwd)
        mkdir -p "$root/plugins"
        for item in "$FIREBIRD_SYSTEM_ROOT"/plugins/*; do
            ln -sfn "$item" "$root/plugins/"
        done
        sed -e "s|^\([[:space:]]*path[[:space:]]*=\).*\$|\1 $udr_dir|" \
            "$FIREBIRD_SYSTEM_ROOT/plugins.conf" >"$root/plugins.conf"
    fi
    # The engine looks for its character sets beside the real path of intl/, so a link to the
    # system's copy leaves WIN1252 "not installed": intl/ must be a real copy.
    cp -L "$FIREBIRD_SYSTEM_ROOT/intl/libfbintl.so" "$FIREBIRD_SYSTEM_ROOT/intl/fbintl.conf" \
        "$root/intl/"
    export FIREBIRD=$root ISC_USER=SYSDBA
    unset ISC_PASSWORD
}

# start_firebird_server WORK UDF_DIR UDR_DIR: a Firebird server process of our own, as a DBA
# runs one: a private root in WORK/root with its own security database (SYSDBA's password in
# WORK/sysdba.password, readable by its owner only), the server listening on a free port of
# 127.0.0.1 only, run as the `firebird` user when started as root. Exports FIREBIRD_PORT and
# FIREBIRD_PASSWORD_FILE. stop_firebird_server WORK stops it.
start_firebird_server() {
    local work=$1 udf_dir=$2 udr_dir=$3 root="$1/root" port password
    make_firebird_root "$root" "$udf_dir" "$udr_dir"
    port=$(( 20000 + RANDOM % 20000 ))
    cp /var/lib/firebird/3.0/system/security3.fdb "$root/security3.fdb"
    rm -f "$root/databases.conf"
    printf 'security.db = %s/security3.fdb\n{\n\tRemoteAccess = false\n}\n' "$root" \
        >"$root/databases.conf"
    printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %s\n' \
        "$port" "$root/security3.fdb" >>"$root/firebird.conf"
    mkdir -p "$work/lock" "$work/db"
    export FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work/lock"
    password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    (umask 077; echo "$password" >"$work/sysdba.password")
    # The security database is set up embedded, before any server holds it.
    echo "CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp; COMMIT;" |
        isql-fb -q -b -user SYSDBA "$root/security3.fdb" >"$work/security.log" 2>&1 ||
        { cat "$work/security.log" >&2; return 1; }
    chmod a+rx "$work"
    local run=()
    if [ "$(id -u)" -eq 0 ]; then
        chown -R firebird: "$root/security3.fdb" "$work/lock" "$work/db"
        run=(runuser -u firebird --)
    fi
    "${run[@]}" env FIREBIRD="$root" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work/lock" \
        /usr/sbin/firebird >"$work/server.out" 2>&1 &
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
