# A PostgreSQL of our own for the tests and benchmarks: a private copy of the server's layout
# that holds the extension (PostgreSQL reads extensions only from its share directory, which it
# finds beside its own binary), and a cluster in a temporary folder with its socket there and
# no TCP listener. The server refuses to run as root, so as root it runs as `postgres`. It
# lets no one else in while it runs: its socket is in a folder only the server's user (and
# root) may enter, and every connection needs the superuser's password (scram-sha-256), a
# random one that only the test's user may read, in the password file libpq reads (PGPASSFILE).
# The release's own PostgreSQL (15 on Debian 12, 17 on Debian 13); pg_config names it.
PG_PACKAGES=(postgresql postgresql-server-dev-all libpq-dev)

as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# start_postgres WORK [MODULE EXTENSION_SOURCE_DIR]: starts a cluster in WORK/data and exports
# PGHOST (the socket folder), PGUSER and PGPASSFILE (the superuser's password, mode 0600, owned
# by the server's user: WORK/pgpass, made by the first start of a run, whose path
# PELMUDF_PGPASSFILE keeps for the next ones, which take the same password). With MODULE, the server runs from WORK/tree, a copy
# of its layout holding that module and extension; without, from its own binaries, with the
# extension that is installed (a package's). stop_postgres WORK stops it.
start_postgres() {
    local work=$1 module=${2:-} extension=${3:-} bindir pkglibdir sharedir item
    bindir=$(pg_config --bindir)
    if [ -n "$module" ]; then
        pkglibdir=$(pg_config --pkglibdir)
        sharedir=$(pg_config --sharedir)
        local tree="$work/tree"
        mkdir -p "$tree$bindir" "$tree$pkglibdir" "$tree$sharedir/extension"
        # The binaries are copies: PostgreSQL resolves links to find its own directory.
        cp "$bindir/postgres" "$bindir/initdb" "$bindir/pg_ctl" "$tree$bindir/"
        # The server's own files are linked, never the extension's: an installed pelmudf
        # package has them there too, and copying ours over such a link would write the
        # system's file.
        for item in "$pkglibdir"/*; do
            case "$(basename "$item")" in pelmudf*) continue ;; esac
            ln -s "$item" "$tree$pkglibdir/"
        done
        for item in "$sharedir"/*; do
            [ "$(basename "$item")" = extension ] || ln -s "$item" "$tree$sharedir/"
        done
        for item in "$sharedir"/extension/*; do
            case "$(basename "$item")" in pelmudf*) continue ;; esac
            ln -s "$item" "$tree$sharedir/extension/"
        done
        cp "$module" "$tree$pkglibdir/"
        cp "$extension/pelmudf.control" "$extension"/pelmudf--*.sql "$tree$sharedir/extension/"
        chmod -R a+rX "$tree"
        bindir=$tree$bindir
    fi

    mkdir -p "$work/data" "$work/socket"
    [ "$(id -u)" -eq 0 ] && chown postgres "$work" "$work/data" "$work/socket"
    chmod a+rx "$work"
    chmod 700 "$work/socket"
    echo "$bindir" >"$work/bindir"
    # One password for the clusters of a run, in the file the run's first start made: a
    # standby or a subscriber reaches its primary with it, and a copy made by pg_basebackup
    # has it already. (A PGPASSFILE of the caller's own is never read nor changed.)
    if [ -z "${PELMUDF_PGPASSFILE:-}" ] || [ ! -f "$PELMUDF_PGPASSFILE" ]; then
        export PELMUDF_PGPASSFILE="$work/pgpass"
        (umask 077; echo "*:*:*:postgres:$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')" \
            >"$PELMUDF_PGPASSFILE")
        # The server's user reads it too (for the connections a server makes, which inherit
        # PGPASSFILE from pg_ctl), and root may read any file: no one else.
        [ "$(id -u)" -eq 0 ] && chown postgres "$PELMUDF_PGPASSFILE"
    fi
    export PGPASSFILE=$PELMUDF_PGPASSFILE
    local password
    password=$(sed -n 's/^\*:\*:\*:postgres://p' "$PGPASSFILE")
    # initdb reads the password from a file its user may read: there for that moment only.
    (umask 077; echo "$password" >"$work/data.password")
    [ "$(id -u)" -eq 0 ] && chown postgres "$work/data.password"
    as_postgres "$bindir/initdb" -D "$work/data" -U postgres -A scram-sha-256 \
        --pwfile="$work/data.password" -E UTF8 --locale=C >"$work/initdb.log" 2>&1 ||
        { rm -f "$work/data.password"; cat "$work/initdb.log" >&2; return 1; }
    rm -f "$work/data.password"
    as_postgres "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
        -o "-c listen_addresses='' -k $work/socket" start >/dev/null ||
        { cat "$work/server.log" >&2; return 1; }
    export PGHOST="$work/socket" PGUSER=postgres
}

stop_postgres() {
    local work=$1
    [ -f "$work/data/postmaster.pid" ] &&
        as_postgres "$(cat "$work/bindir")/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1
    return 0
}
