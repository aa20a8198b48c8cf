#!/usr/bin/env bash
# Whole-process speed of a full pass with every core: `ffsearch search zzz` (a term no row holds, so
# every row of every data source is read and matched) over a generated library of many data
# sources, beside `grep -ril zzz` over the library's files (the anchor, one core) and beside
# `ffsearch -j 1` (one data source after another). Also times, from process start, the first CSV
# row of a search that every row matches, and the full pass on a terminal (a pseudo-terminal made
# by script(1)) with its progress line against --no-progress. Every search runs with --no-index,
# so that each is a full pass. The runs alternate; medians.
#
# Usage: bench/process_jobs.sh [--ffsearch PATH] [--work DIR] [--partitions N] [--parts N]
#                              [--folders N] [--symbols N] [--runs N]
#   --ffsearch PATH  the ffsearch to run (default: build/tools/ffsearch/ffsearch, else build-bench/...)
#   --work DIR       where the library is made and kept between runs (default: TMPDIR/ffs-process-jobs)
#   --partitions N   parts partitions (default 40), each a copy of one generated database of
#   --parts N        parts (default 4400)
#   --folders N      symbol partitions (default 40), each a copy of one generated folder of
#   --symbols N      symbol files (default 4400)
#   --runs N         runs of each command (default 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
ffsearch="" work="${TMPDIR:-/tmp}/ffs-process-jobs" partitions=40 parts=4400 folders=40 symbols=4400 runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --ffsearch) ffsearch=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --partitions) partitions=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    --symbols) symbols=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--ffsearch PATH] [--work DIR] [--partitions N] [--parts N] [--folders N]" \
         "[--symbols N] [--runs N]" >&2; exit 2 ;;
  esac
done

# shellcheck source=bench/find_ffsearch.sh
. "$root/bench/find_ffsearch.sh"
find_ffsearch sqlite3 script /usr/bin/time

# The generators of bench/process_parts.sh and bench/process_symbols.sh, built when missing.
tools=""
for candidate in "$root"/build*/bench; do
  if [ -x "$candidate/ffs_make_parts_library" ] && [ -x "$candidate/ffs_bench_symbols" ]; then
    tools=$candidate; break
  fi
done
if [ -z "$tools" ]; then
  echo "building the generators in build-bench/" >&2
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DFFS_BUILD_TESTS=OFF \
    -DFFS_BUILD_BENCH=ON >/dev/null
  cmake --build "$root/build-bench" --target ffs_make_parts_library ffs_bench_symbols -j 4 >/dev/null
  tools=$root/build-bench/bench
fi

# The library: one generated parts database and one generated symbol folder, copied so that every
# data source holds the same rows; made once per size and kept.
library=$work/lib-$partitions-$parts-$folders-$symbols
if [ ! -f "$library/Lib.clb" ]; then
  rm -rf "$library.new"
  mkdir -p "$library.new"
  "$tools/ffs_make_parts_library" "$library.new" "$parts" 50
  "$tools/ffs_bench_symbols" --write-symbols "$library.new/SymbolLibs/Sym00" "$symbols" >/dev/null
  mv "$library.new/Bench.pdb" "$library.new/Bench00.pdb"
  {
    echo "BEGIN;"
    echo "UPDATE lib_partitions SET name = 'Bench00', listed_name = 'Bench00.pdb', file = 'Bench00.pdb' WHERE name = 'Bench';"
    for i in $(seq -f %02g 1 $((partitions - 1))); do
      cp "$library.new/Bench00.pdb" "$library.new/Bench$i.pdb"
      echo "INSERT INTO lib_partitions(name, type, listed_name, file) SELECT 'Bench$i', type, 'Bench$i.pdb', 'Bench$i.pdb' FROM lib_partitions WHERE name = 'Bench00';"
      echo "INSERT INTO lib_scheme_partitions SELECT s.id, (SELECT max(position) + 1 FROM lib_scheme_partitions), last_insert_rowid() FROM lib_schemes s WHERE s.name = 'Main';"
    done
    for i in $(seq -f %02g 0 $((folders - 1))); do
      [ "$i" = 00 ] || cp -r "$library.new/SymbolLibs/Sym00" "$library.new/SymbolLibs/Sym$i"
      echo "INSERT INTO lib_partitions(name, type, listed_name) VALUES ('Sym$i', 13, 'Sym$i');"
      echo "INSERT INTO lib_scheme_partitions SELECT s.id, (SELECT max(position) + 1 FROM lib_scheme_partitions), last_insert_rowid() FROM lib_schemes s WHERE s.name = 'Main';"
    done
    echo "COMMIT;"
  } >"$library.new/partitions.sql"
  sqlite3 "$library.new/Lib.clb" <"$library.new/partitions.sql"
  rm "$library.new/partitions.sql"
  mv "$library.new" "$library"
fi
sources=$(cd "$library" && "$ffsearch" list -l Lib.clb -f csv --no-header --no-progress | wc -l)
[ "$sources" = $((partitions + folders)) ] ||
  { echo "$0: the library lists $sources data sources, not $((partitions + folders))" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME COMMAND...: one run in the library folder, its output drained through a pipe; appends
# its milliseconds to $out/NAME. Status 1 (nothing found) is what a search of zzz means.
run() {
  local name=$1; shift
  local start status=0
  start=$(date +%s%N)
  (cd "$library" && "$@" | cat >/dev/null) || status=$?
  if [ "$status" -gt 1 ]; then echo "$0: $* failed with status $status" >&2; exit 1; fi
  echo $(( ($(date +%s%N) - start) / 1000000 )) >>"$out/$name"
}

# on_terminal NAME ARGS...: one run of ffsearch with standard output and error on a pseudo-terminal.
on_terminal() {
  local name=$1; shift
  local start
  start=$(date +%s%N)
  (cd "$library" && script -qec "$(printf '%q ' "$ffsearch" "$@")" /dev/null >/dev/null) || true
  echo $(( ($(date +%s%N) - start) / 1000000 )) >>"$out/$name"
}

# first_row: the milliseconds from the start of a search that every row matches to the moment its
# first CSV line can be read from the pipe; the reader then leaves, as head -1 does.
first_row() {
  local start
  start=$(date +%s%N)
  (cd "$library" && "$ffsearch" search -l Lib.clb -f csv --no-header --no-progress --no-index 2>/dev/null |
    { IFS= read -r _ && echo $(( ($(date +%s%N) - start) / 1000000 )) >>"$out/first"; }) || true
}

cat -- "$library"/*.pdb "$library"/Lib.clb >/dev/null  # every command starts from a warm page cache
find "$library/SymbolLibs" -type f -exec cat {} + >/dev/null
for _ in $(seq "$runs"); do
  run grep grep -ril zzz .
  run all "$ffsearch" search -l Lib.clb --no-progress --no-index zzz
  run one "$ffsearch" search -l Lib.clb --no-progress --no-index -j 1 zzz
  first_row
  on_terminal quiet search -l Lib.clb --no-progress --no-index zzz
  on_terminal progress search -l Lib.clb --no-index zzz
done

median() { sort -n "$out/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
rows=$(( partitions * parts + folders * symbols ))
awk -v sources="$sources" -v rows="$rows" -v runs="$runs" -v cores="$(nproc)" -v g="$(median grep)" \
    -v a="$(median all)" -v o="$(median one)" -v f="$(median first)" -v q="$(median quiet)" \
    -v p="$(median progress)" 'BEGIN {
  printf "full pass as whole processes, %d data sources, %d rows, %d cores, %d runs each in turn (medians)\n", \
    sources, rows, cores, runs
  printf "%-46s %9s\n", "command", "seconds"
  printf "%-46s %9.3f\n", "grep -ril zzz . (anchor)", g / 1000
  printf "%-46s %9.3f\n", "ffsearch search zzz (every core)", a / 1000
  printf "%-46s %9.3f\n", "ffsearch search -j 1 zzz", o / 1000
  printf "%-46s %9.3f\n", "on a terminal, --no-progress", q / 1000
  printf "%-46s %9.3f\n", "on a terminal, with the progress line", p / 1000
  printf "ratio every core / grep %.2f (goal <= 1)\n", a / g
  printf "ratio -j 1 / every core %.2f\n", o / a
  printf "ratio progress line / --no-progress on a terminal %.3f (goal <= 1.05)\n", p / q
  printf "first CSV row %d ms after process start (goal <= 100 ms)\n", f
}'
