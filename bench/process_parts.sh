#!/usr/bin/env bash
# Whole-process speed of a parts search: `ffsearch search --ds Bench --format csv zzz` over a
# generated partition (100,000 parts by default, symbol names over 50 partitions), beside the sqlite3
# command-line tool scanning every table that the search reads, once, every column read as text.
# The runs alternate between the two; the table gives medians and the peak memory of each.
#
# With --first-row it also times, from process start, the first CSV row of a search that every row
# matches (`ffsearch search --format csv --no-header | head -1`): the time a user waits for output.
#
# Usage: bench/process_parts.sh [--ffsearch PATH] [--library DIR] [--parts N] [--runs N] [--first-row]
#   --ffsearch PATH  the ffsearch to run (default: build/tools/ffsearch/ffsearch, else build-bench/...)
#   --library DIR    a folder holding Lib.clb, Bench.pdb and search.db to use as they are (default: a
#                    temporary one, made with ffs_make_parts_library, which is built if missing)
#   --parts N        parts of the generated partition (default 100000)
#   --runs N         runs of each command (default 5)
#   --first-row      also time the first CSV row, RUNS times
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
ffsearch="" library="" parts=100000 runs=5 first_row=0
while [ $# -gt 0 ]; do
  case "$1" in
    --ffsearch) ffsearch=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --first-row) first_row=1; shift ;;
    *) echo "usage: $0 [--ffsearch PATH] [--library DIR] [--parts N] [--runs N] [--first-row]" >&2; exit 2 ;;
  esac
done

# shellcheck source=bench/find_ffsearch.sh
. "$root/bench/find_ffsearch.sh"
find_ffsearch sqlite3 /usr/bin/time
if [ -n "$library" ]; then library=$(cd "$library" && pwd); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$library" ]; then
  generator=""
  for candidate in "$root"/build*/bench/ffs_make_parts_library; do
    if [ -x "$candidate" ]; then generator=$candidate; break; fi
  done
  if [ -z "$generator" ]; then
    echo "building ffs_make_parts_library in build-bench/" >&2
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DFFS_BUILD_TESTS=OFF \
      -DFFS_BUILD_BENCH=ON >/dev/null
    cmake --build "$root/build-bench" --target ffs_make_parts_library -j 4 >/dev/null
    generator=$root/build-bench/bench/ffs_make_parts_library
  fi
  library=$work/library
  mkdir -p "$library"
  "$generator" "$library" "$parts" 50
fi
for file in Lib.clb Bench.pdb search.db; do
  [ -f "$library/$file" ] || { echo "$0: $library/$file is missing" >&2; exit 1; }
done
# A library given as it is says itself how many parts it holds.
parts=$(sqlite3 -readonly "$library/Bench.pdb" "SELECT count(*) FROM pdb_parts")

# The scan: for each table of both files, its row count and the summed length of every column that
# the search reads, each read as text (all but the id and position columns, which only order rows).
scan=$work/scan.sql
{
  echo "ATTACH 'Lib.clb' AS lib;"
  for schema in main lib; do
    file=Bench.pdb; prefix=pdb_
    if [ "$schema" = lib ]; then file=Lib.clb; prefix=lib_part; fi
    for table in $(sqlite3 -readonly "$library/$file" \
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '${prefix}%' ORDER BY name"); do
      columns=$(sqlite3 -readonly "$library/$file" \
        "SELECT group_concat('ifnull(length(' || name || '),0)', ' + ') FROM pragma_table_info('$table') WHERE name NOT IN ('id', 'position')")
      echo "SELECT '$table', count(*), sum($columns) FROM $schema.$table;"
    done
  done
} >"$scan"

# run NAME COMMAND...: runs the command in the library folder, output to a pipe that is drained,
# and appends "seconds peak_kb" to $work/NAME. Status 1 is a search that found no row, as meant.
run() {
  local name=$1; shift
  local start end status=0
  start=$(date +%s%N)
  (cd "$library" && /usr/bin/time -q -f %M -o "$work/$name.mem" "$@" | cat >/dev/null) || status=$?
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then echo "$0: $* failed with status $status" >&2; exit 1; fi
  echo "$(( (end - start) / 1000000 )) $(cat "$work/$name.mem")" >>"$work/$name"
}

# first_row: the milliseconds from the start of a search that every row matches to the moment its
# first CSV line can be read from the pipe, appended to $work/first. The reader leaves after one
# line, so ffsearch then ends on its next write, as under `head -1`.
first_row() {
  local start
  start=$(date +%s%N)
  (cd "$library" && "$ffsearch" search --library Lib.clb --ds Bench --format csv --no-header --no-progress \
    2>/dev/null | { IFS= read -r _ && echo $(( ($(date +%s%N) - start) / 1000000 )) >>"$work/first"; }) || true
}

for _ in $(seq "$runs"); do
  run sqlite sh -c "sqlite3 -readonly Bench.pdb < '$scan'"
  run ffsearch "$ffsearch" search --library Lib.clb --ds Bench --format csv --no-progress zzz
  if [ "$first_row" = 1 ]; then first_row; fi
done

# median FILE COLUMN: the median of one column of a run file.
median() {
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
sqlite_ms=$(median "$work/sqlite" 1) sqlite_kb=$(median "$work/sqlite" 2)
ffs_ms=$(median "$work/ffsearch" 1) ffs_kb=$(median "$work/ffsearch" 2)
peak_kb=$(sort -n -k2,2 "$work/ffsearch" | tail -1 | awk '{ print $2 }')

awk -v parts="$parts" -v runs="$runs" -v sm="$sqlite_ms" -v sk="$sqlite_kb" -v fm="$ffs_ms" \
    -v fk="$ffs_kb" -v pk="$peak_kb" 'BEGIN {
  printf "parts_search as whole processes, %d parts, %d runs each in turn (medians)\n", parts, runs
  printf "%-40s %9s %12s\n", "command", "seconds", "peak MB"
  printf "%-40s %9.3f %12.1f\n", "sqlite3 -readonly Bench.pdb < scan.sql", sm / 1000, sk / 1024
  printf "%-40s %9.3f %12.1f\n", "ffsearch search --format csv zzz", fm / 1000, fk / 1024
  printf "ratio %.2f (goal <= 3); ffsearch peak memory %.1f MB at most (goal <= 40 MB)\n", \
    fm / sm, pk / 1024
}'
if [ "$first_row" = 1 ]; then
  [ -s "$work/first" ] || { echo "$0: the search wrote no row" >&2; exit 1; }
  echo "first CSV row $(median "$work/first" 1) ms after process start (median of $(wc -l <"$work/first"))"
fi
