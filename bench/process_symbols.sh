#!/usr/bin/env bash
# Whole-process comparison of a symbol search: `ffsearch search --ds Gen --no-progress zzz` over a
# central library with one symbol partition of N generated files, against
# `grep -rh '^U ' DIR/sym | cat` (through a pipe: GNU grep stops at the first match when it writes to
# /dev/null). The two run in turn RUNS times; prints the median wall time of each, their ratio and
# the peak resident memory of each (of ffsearch also per file).
#
# Usage: bench/process_symbols.sh [N] [RUNS]   (from the repository root)
# Environment: FFSEARCH (default build/tools/ffsearch/ffsearch), BENCH (the symbol benchmark binary,
# which writes the files; default build-bench/bench/ffs_bench_symbols), WORK (default a folder under
# TMPDIR, kept between runs so that the files are written once).
set -eu
n=${1:-200000}
runs=${2:-5}
ffsearch=${FFSEARCH:-build/tools/ffsearch/ffsearch}
bench=${BENCH:-build-bench/bench/ffs_bench_symbols}
work=${WORK:-${TMPDIR:-/tmp}/ffs-process-symbols-$n}
schema=platform/libdb/schema/central-library.sql

for tool in "$ffsearch" "$bench"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (make build; make bench)" >&2; exit 1; }
done
[ -f "$schema" ] || { echo "run from the repository root" >&2; exit 1; }

sym=$work/SymbolLibs/Gen/sym
if [ "$(find "$sym" -maxdepth 1 -type f 2>/dev/null | wc -l)" != "$n" ]; then
  rm -rf "$work/SymbolLibs/Gen"
  "$bench" --write-symbols "$work/SymbolLibs/Gen" "$n" >/dev/null
fi
rm -f "$work/Lib.clb" "$work/search.db"
{ cat "$schema"
  echo "INSERT INTO lib_schemes VALUES(1, 'Main', 1);"
  echo "INSERT INTO lib_partitions VALUES(1, 'Gen', 13, 'Gen', NULL);"
  echo "INSERT INTO lib_scheme_partitions VALUES(1, 0, 1);"
} | sqlite3 "$work/Lib.clb"
sqlite3 "$work/search.db" "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);"

# measure NAME COMMAND...: one timed run; appends "seconds kilobytes" to $work/NAME.times. A search
# that finds nothing exits with 1, and time then writes a line about it before its own.
measure() {
  local name=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/$name.last" "$@" >/dev/null || true
  tail -n 1 "$work/$name.last" >>"$work/$name.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rm -f "$work/grep.times" "$work/ffsearch.times"
find "$sym" -type f -exec cat {} + >/dev/null  # both start from a warm page cache
for _ in $(seq "$runs"); do
  measure grep sh -c "grep -rh '^U ' '$sym' | cat"
  measure ffsearch "$ffsearch" search --library "$work/Lib.clb" --ds Gen --no-progress zzz
done

grep_s=$(cut -d' ' -f1 "$work/grep.times" | median)
ffs_s=$(cut -d' ' -f1 "$work/ffsearch.times" | median)
grep_kb=$(cut -d' ' -f2 "$work/grep.times" | median)
ffs_kb=$(cut -d' ' -f2 "$work/ffsearch.times" | median)
awk -v n="$n" -v runs="$runs" -v gs="$grep_s" -v fs="$ffs_s" -v gk="$grep_kb" -v fk="$ffs_kb" 'BEGIN {
  printf "symbol search, whole process, %d files, median of %d runs in turn\n", n, runs
  printf "  grep -rh (anchor)  %7.2f s  peak %8d KB\n", gs, gk
  printf "  ffsearch search    %7.2f s  peak %8d KB  (%.0f bytes a file)\n", fs, fk, fk * 1024 / n
  ratio = gs > 0 ? fs / gs : 0
  printf "  ratio ffsearch/grep %.2f (goal: at most 1)\n", ratio
}'
