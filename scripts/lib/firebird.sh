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
