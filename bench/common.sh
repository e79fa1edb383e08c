# shellcheck shell=bash
# Sourced by the bench scripts: the median of their runs, and the machine
# and the commit every figure names.

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The CPU's model name, as /proc/cpuinfo gives it ("AMD EPYC").
cpu_model() {
    awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo
}

# The CPU's family and model ("26, model 2"), which tell apart the CPUs that
# one model name covers.
cpu_family_model() {
    awk -F': ' '/^cpu family/ { f = $2 } /^model\t/ { m = $2 } f != "" && m != "" { print f ", model " m; exit }' /proc/cpuinfo
}

# The commit of the work tree at $1, short, or "unknown" outside git.
source_commit() {
    git -C "$1" rev-parse --short HEAD 2>/dev/null || echo unknown
}
