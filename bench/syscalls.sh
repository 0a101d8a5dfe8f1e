#!/bin/sh
# The companion's system calls per plant over a 99-plant batch, as `strace -f -c` counts
# them: a run over plants that the batch changes, a second run over the same installation
# (now up to date), each less a run over an installation without plants, divided by 99.
# Prints the totals and, call by call, what each plant costs.
#
#   bench/syscalls.sh [BUILD_DIR [PROGRAM]]   BUILD_DIR: build/default by default;
#                                             PROGRAM: another build's companion (the
#                                             build's own by default). The files go to
#                                             $QELT_BENCH_DIR if set, else to /tmp.
#
# With QELT_SYSCALL_LIMITS="CHANGED UP_TO_DATE" it ends with 1 where a plant's calls,
# less the output's writes and the memory's brk, exceed those limits.
set -eu

build=${1:-build/default}
cli=${2:-$build/bin/mod_qelt_cli}
lay_out=$build/bench/bench_cli
plants=99
for program in "$cli" "$lay_out"; do
  [ -x "$program" ] || { echo "syscalls.sh: $program is missing; build the default preset first" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "syscalls.sh: strace is missing" >&2; exit 1; }

work=$(mktemp -d "${QELT_BENCH_DIR:-/tmp}/qelt_syscalls_XXXXXX")
trap 'rm -rf "$work"' EXIT

"$lay_out" --lay-out="$work/none" --plants=0
"$lay_out" --lay-out="$work/plants" --plants=$plants

# One strace summary per run: "syscall calls" lines, and "total calls". The run without
# plants says on standard error that it found none and ends with 1, as a batch that
# cannot start does; the others end with 0.
count() {
  status=0
  strace -f -c -o "$work/strace.txt" "$cli" --dir "$1" >/dev/null 2>"$work/stderr.txt" || status=$?
  if [ "$status" -ne "$3" ]; then
    echo "syscalls.sh: the companion ended with $status over $1:" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  awk '/^-/ { table = 1; next } table && NF >= 5 { print $NF, $4 }' "$work/strace.txt" >"$work/$2.calls"
}
count "$work/none" none 1
count "$work/plants" changed 0
count "$work/plants" current 0

limits=${QELT_SYSCALL_LIMITS:-}
awk -v plants=$plants -v limits="$limits" '
  FILENAME ~ /none.calls$/ { none[$1] = $2; next }
  FILENAME ~ /changed.calls$/ { changed[$1] = $2; names[$1] = 1; next }
  { current[$1] = $2; names[$1] = 1 }
  END {
    printf "per plant over %d plants, less a run without plants\n", plants
    printf "%-16s %8s %10s\n", "", "changed", "up to date"
    printf "%-16s %8.2f %10.2f\n", "all calls", (changed["total"] - none["total"]) / plants,
           (current["total"] - none["total"]) / plants
    for (name in names) {
      if (name == "total") continue
      c = (changed[name] - none[name]) / plants
      u = (current[name] - none[name]) / plants
      if (c != 0 || u != 0) printf "%-16s %8.2f %10.2f\n", name, c, u | "sort"
    }
    close("sort")
    if (limits == "") exit 0
    split(limits, limit, " ")
    c = (changed["total"] - none["total"] - changed["write"] + none["write"] - changed["brk"] + none["brk"]) / plants
    u = (current["total"] - none["total"] - current["write"] + none["write"] - current["brk"] + none["brk"]) / plants
    printf "the update itself: %.2f changed (at most %d), %.2f up to date (at most %d)\n", c, limit[1], u, limit[2]
    if (c > limit[1] + 0.005 || u > limit[2] + 0.005) exit 1
  }' "$work/none.calls" "$work/changed.calls" "$work/current.calls"
