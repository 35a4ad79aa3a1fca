# The host benchmarks' instruction counts: callgrind counts a command's instructions, which unlike
# times do not move with a shared machine's load. Sourced by scripts/bench-*.

# instructions CMD...: the instructions callgrind counts in CMD and its children.
instructions() {
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null "$@" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{s += $1} END {print s}'
}

# print_per_row ROWS NONE KEY FLOOR [UPPER]: instructions a row of the scans through pl_soundex,
# the do-nothing floor and upper(), each less the run NONE that only made the table, and the
# ratios the targets are held to.
print_per_row() {
    local rows=$1 none=$2 key=$3 floor=$4 upper=${5:-}
    awk -v r="$rows" -v n="$none" -v k="$key" -v f="$floor" -v u="$upper" 'BEGIN {
        k = (k - n) / r; f = (f - n) / r
        printf "instructions a row (callgrind, %d rows): pl_soundex %.0f, floor %.0f", r, k, f
        if (u != "") { u = (u - n) / r; printf ", upper %.0f", u }
        printf "\npl_soundex / floor %.2f", k / f
        if (u != "") printf ", pl_soundex / upper %.2f", k / u
        printf "\n"
    }'
}
