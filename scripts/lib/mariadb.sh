# A MariaDB server of our own for the tests and benchmarks, beside the system's and never
# touching it: its data folder, socket, plugin folder and temporary files in a private folder,
# no TCP listener, no configuration file read (--no-defaults). The plugin folder holds links
# to the system's plugins and a copy of the module. The server refuses to run as root, so as
# root it runs as `mysql`. It lets no one else in while it runs: its socket is in a folder only
# the server's user (and root) may enter, and its one account, root, has a random password,
# kept with the socket's path in a client options file only the test's user may read.
# The names exist in Debian 12 (MariaDB 10.11) and Debian 13 (MariaDB 11.8); the server's
# headers for UDF_INIT are in libmariadbd-dev, the client library in libmariadb-dev.
MARIADB_PACKAGES=(mariadb-server mariadb-client libmariadb-dev libmariadbd-dev)
# A Galera cluster of private nodes (the provider, and rsync for the state transfer), and the
# Spider engine for the benchmark of a search through a head server.
MARIADB_CLUSTER_PACKAGES=(galera-4 rsync mariadb-plugin-spider)

# The server, which lives in /usr/sbin, outside a plain user's PATH.
MARIADBD=$(command -v mariadbd || echo /usr/sbin/mariadbd)

# The server's compiled-in plugin_dir, without reading any configuration. Even --help probes
# its data folder (it creates and opens files there), so it gets an empty one of its own
# rather than the system server's /var/lib/mysql.
mariadb_system_plugin_dir() {
    local probe
    probe=$(mktemp -d "${TMPDIR:-/tmp}/pelmudf-mariadbd-help.XXXXXX")
    "$MARIADBD" --no-defaults --datadir="$probe" --verbose --help 2>/dev/null |
        sed -n 's/^plugin-dir[[:space:]]*//p'
    rm -rf "$probe"
}

# start_mariadb WORK [MODULE]: installs a data folder in WORK/data and starts a server on the
# socket WORK/socket/mariadb.sock, and exports PELMUDF_MARIADB_SOCKET and
# PELMUDF_MARIADB_OPTIONS (WORK/client.cnf: socket, user root and its password, mode 0600; a
# client reads it with --defaults-file, or MYSQL_READ_DEFAULT_FILE). With MODULE, its
# plugin_dir is WORK/plugins, holding MODULE; without, the server's own (where a package puts
# the module). stop_mariadb WORK stops it.
start_mariadb() {
    local work=$1 module=${2:-} system_plugins item user=() plugin_dir=() as_mysql=()
    mkdir -p "$work/data" "$work/socket" "$work/tmp"
    chmod a+rx "$work"
    chmod 700 "$work/socket" "$work/tmp"
    if [ -n "$module" ]; then
        system_plugins=$(mariadb_system_plugin_dir)
        mkdir -p "$work/plugins"
        # An installed copy of the module (a package, a DBA's install) is not linked: the one
        # under test takes its place, and a copy through a link would write into the system's
        # folder.
        for item in "$system_plugins"/*; do
            [ -e "$item" ] && [ "$(basename "$item")" != "$(basename "$module")" ] &&
                ln -s "$item" "$work/plugins/"
        done
        cp "$module" "$work/plugins/"
        chmod a+rx "$work/plugins"
        chmod a+r "$work/plugins/$(basename "$module")"
        plugin_dir=(--plugin-dir="$work/plugins")
    fi
    if [ "$(id -u)" -eq 0 ]; then
        getent passwd mysql >/dev/null || { echo "no user mysql (mariadb-server makes it)" >&2; return 1; }
        chown mysql "$work/data" "$work/socket" "$work/tmp"
        user=(--user=mysql)
        # Run as mysql rather than given --user: with --user, mariadb-install-db re-owns and
        # re-modes the system's auth_pam_tool_dir in the plugin folder.
        as_mysql=(runuser -u mysql --)
    fi
    # Its bootstrap's temporary tables too go to the private folder, not the shared /tmp,
    # where another server's bootstrap was seen to meet them (Unknown table 'mysql.tmp_user_sys').
    "${as_mysql[@]}" mariadb-install-db --no-defaults --datadir="$work/data" --tmpdir="$work/tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; return 1; }
    PELMUDF_MARIADB_SOCKET="$work/socket/mariadb.sock"
    PELMUDF_MARIADB_OPTIONS="$work/client.cnf"
    export PELMUDF_MARIADB_SOCKET PELMUDF_MARIADB_OPTIONS
    # A later start on the same data (a restart) keeps the password set at the first.
    if [ ! -f "$PELMUDF_MARIADB_OPTIONS" ]; then
        (umask 077; printf '[client]\nsocket=%s\nuser=root\npassword=%s\n' \
            "$PELMUDF_MARIADB_SOCKET" "$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')" \
            >"$PELMUDF_MARIADB_OPTIONS.new")
    fi
    "$MARIADBD" --no-defaults --datadir="$work/data" --socket="$PELMUDF_MARIADB_SOCKET" \
        --skip-networking "${plugin_dir[@]}" "${user[@]}" --tmpdir="$work/tmp" \
        --pid-file="$work/socket/mariadbd.pid" --log-error="$work/error.log" \
        --innodb-buffer-pool-size=256M --max-connections=200 >/dev/null 2>&1 &
    echo $! >"$work/mariadbd.pid"
    local waited
    for waited in $(seq 1 120); do
        # ping answers once the server is up, whether or not it lets this client in.
        if mariadb-admin --no-defaults --socket="$PELMUDF_MARIADB_SOCKET" -uroot ping \
            >/dev/null 2>&1; then
            [ -f "$PELMUDF_MARIADB_OPTIONS.new" ] || return 0
            # The new data folder's accounts: root on every host, no password. Only
            # root@localhost stays, with the password.
            mariadb --no-defaults --socket="$PELMUDF_MARIADB_SOCKET" -uroot -e "
                DELETE FROM mysql.global_priv
                    WHERE User = '' OR (User = 'root' AND Host <> 'localhost');
                FLUSH PRIVILEGES;
                ALTER USER root@localhost IDENTIFIED BY '$(sed -n 's/^password=//p' "$PELMUDF_MARIADB_OPTIONS.new")';" \
                >"$work/accounts.log" 2>&1 || { cat "$work/accounts.log" >&2; return 1; }
            mv "$PELMUDF_MARIADB_OPTIONS.new" "$PELMUDF_MARIADB_OPTIONS"
            return 0
        fi
        if ! kill -0 "$(cat "$work/mariadbd.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.5
    done
    echo "the private MariaDB server did not start:" >&2
    cat "$work/error.log" >&2 2>/dev/null || true
    return 1
}

# Stops the server start_mariadb started in WORK, if it runs: by its own process id, waiting
# for it to end (a kill after 60 seconds).
stop_mariadb() {
    local work=$1 pid waited
    [ -f "$work/mariadbd.pid" ] || return 0
    pid=$(cat "$work/mariadbd.pid")
    kill -TERM "$pid" 2>/dev/null || return 0
    for waited in $(seq 1 120); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.5
    done
    kill -KILL "$pid" 2>/dev/null || true
    return 0
}

# mariadb_client ARGS...: the command-line client on the private server, as its root.
mariadb_client() {
    mariadb --defaults-file="$PELMUDF_MARIADB_OPTIONS" "$@"
}
