# An embedded Firebird of our own: a private root directory, named by FIREBIRD, whose
# firebird.conf lets the engine load UDF modules from one directory only. No server process,
# no password; databases are plain files.
FIREBIRD_SYSTEM_ROOT=${FIREBIRD_SYSTEM_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FIREBIRD_PACKAGES=(firebird3.0-server firebird3.0-utils firebird-dev)

# make_firebird_root ROOT UDF_DIR: fills ROOT and exports FIREBIRD and ISC_USER for it.
make_firebird_root() {
    local root=$1 udf_dir
    udf_dir=$(cd "$2" && pwd)
    mkdir -p "$root/intl"
    sed -e 's/^[[:space:]]*UdfAccess[[:space:]]*=.*$//' "$FIREBIRD_SYSTEM_ROOT/firebird.conf" \
        >"$root/firebird.conf"
    printf '\nUdfAccess = Restrict %s\n' "$udf_dir" >>"$root/firebird.conf"
    local item
    for item in plugins firebird.msg plugins.conf databases.conf; do
        ln -sfn "$FIREBIRD_SYSTEM_ROOT/$item" "$root/$item"
    done
    # The engine looks for its character sets beside the real path of intl/, so a link to the
    # system's copy leaves WIN1252 "not installed": intl/ must be a real copy.
    cp -L "$FIREBIRD_SYSTEM_ROOT/intl/libfbintl.so" "$FIREBIRD_SYSTEM_ROOT/intl/fbintl.conf" \
        "$root/intl/"
    export FIREBIRD=$root ISC_USER=SYSDBA
    unset ISC_PASSWORD
}
