#!/usr/bin/env bash
# Whole-process speed of the index of rows, beside a full pass, on a generated central library of N
# parts (one parts partition) and N symbol files (one symbol partition):
#   full pass    `ffsearch search --no-index TERM`: every row read from the providers, on every core
#                (the anchor of the build)
#   build        the same search with an empty cache folder: the full pass that records the index
#   repeat       the same search answered by the index alone, the stat of every file included
#   open         `ffsearch list`: opening the library, which a search that the index answers skips
# Runs alternate RUNS times; the table gives medians of the wall time (from the process's start to
# its end) and of the peak memory, each goal beside its anchor: build <= 1.5x the full pass, a
# repeat search <= 50 ms within 40 MB, the index on disk <= 2x the text of its rows.
#
# Usage: bench/process_index.sh [N] [RUNS]   (from the repository root)
# Environment: FFSEARCH (default build-bench/tools/ffsearch/ffsearch, else build/...), BENCH_BIN (the
# folder of ffs_make_parts_library and ffs_bench_symbols; default build-bench/bench, built if
# missing), WORK (default a folder under TMPDIR, kept between runs so that the library is made once).
set -eu
n=${1:-175000}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BENCH_BIN:-$root/build-bench/bench}
work=${WORK:-${TMPDIR:-/tmp}/ffs-process-index-$n}
ffsearch=${FFSEARCH:-}
if [ -z "$ffsearch" ]; then
  for candidate in "$root/build-bench/tools/ffsearch/ffsearch" "$root/build/tools/ffsearch/ffsearch"; do
    if [ -x "$candidate" ]; then ffsearch=$candidate; break; fi
  done
fi
for tool in sqlite3 python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 1; }
done
[ -x "$ffsearch" ] || { echo "$0: no ffsearch found; build it or set FFSEARCH" >&2; exit 1; }
if [ ! -x "$bin/ffs_make_parts_library" ] || [ ! -x "$bin/ffs_bench_symbols" ]; then
  echo "building the library generators in build-bench/" >&2
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DFFS_BUILD_TESTS=OFF -DFFS_BUILD_BENCH=ON >/dev/null
  cmake --build "$root/build-bench" --target ffs_make_parts_library ffs_bench_symbols -j 4 >/dev/null
  bin=$root/build-bench/bench
fi

lib=$work/library
if [ ! -f "$lib/.complete" ]; then
  rm -rf "$lib"
  mkdir -p "$lib"
  "$bin/ffs_make_parts_library" "$lib" "$n" >/dev/null
  "$bin/ffs_bench_symbols" --write-symbols "$lib/SymbolLibs/Gen" "$n" >/dev/null
  sqlite3 "$lib/Lib.clb" "INSERT INTO lib_partitions VALUES((SELECT max(id) + 1 FROM lib_partitions), 'Gen', 13, 'Gen', NULL);
    INSERT INTO lib_scheme_partitions SELECT 1, (SELECT max(position) + 1 FROM lib_scheme_partitions), max(id) FROM lib_partitions;"
  touch "$lib/.complete"
fi
cache=$work/cache
export XDG_CACHE_HOME=$cache

# measure NAME COMMAND...: one run; appends "milliseconds kilobytes" to $work/NAME.times: the wall
# time from before the process starts to after it ends, and its peak memory as time(1) tells it. A
# search that finds nothing exits with 1, and time then writes a line about it before its own.
measure() {
  local name=$1; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/$name.last" "$@" >/dev/null 2>"$work/$name.err" || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$work/$name.last")" >>"$work/$name.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
search=("$ffsearch" search --library "$lib/Lib.clb" --no-progress --format jsonl)

rm -f "$work"/*.times
find "$lib" -type f -exec cat {} + >/dev/null  # every run starts from a warm page cache
for _ in $(seq "$runs"); do
  measure full "${search[@]}" --no-index zzz
  rm -rf "$cache"
  measure build "${search[@]}" zzz
  measure repeat "${search[@]}" zzz
  measure repeat_some "${search[@]}" PN-100123
  measure open "$ffsearch" list --library "$lib/Lib.clb"
done

# The same rows through the index as from a full pass, for a search that gives many and for every row.
for terms in "res00012" ""; do
  "${search[@]}" --no-index -a $terms >"$work/rows.full" || true
  "${search[@]}" -a $terms >"$work/rows.index" || true
  cmp -s "$work/rows.full" "$work/rows.index" || { echo "$0: the index gave other rows than a full pass" >&2; exit 1; }
done

index_bytes=$(du -sb "$cache/ffsearch" | cut -f1)
# The text of the rows: every cell value and place-information value, in UTF-8.
text_bytes=$(python3 -c '
import json, sys
total = 0
for line in sys.stdin:
    row = json.loads(line)
    for value in list(row["cells"].values()) + list(row.get("placeInfo", {}).values()):
        for item in (value if isinstance(value, list) else [value]):
            total += len(item.encode())
print(total)' <"$work/rows.full")

col() { cut -d' ' -f"$2" "$work/$1.times" | median; }
awk -v n="$n" -v runs="$runs" -v fs="$(col full 1)" -v fk="$(col full 2)" -v bs="$(col build 1)" \
    -v bk="$(col build 2)" -v rs="$(col repeat 1)" -v rk="$(col repeat 2)" -v ss="$(col repeat_some 1)" \
    -v sk="$(col repeat_some 2)" -v os="$(col open 1)" -v ok="$(col open 2)" -v ib="$index_bytes" \
    -v tb="$text_bytes" 'BEGIN {
  printf "index of rows, whole process, %d parts and %d symbol files, median of %d runs in turn\n", n, n, runs
  printf "  %-36s %7d ms  peak %7d KB\n", "full pass (--no-index, anchor)", fs, fk
  printf "  %-36s %7d ms  peak %7d KB  %5.2fx the full pass (goal <= 1.5x)\n", "full pass recording the index", bs, bk, bs / fs
  printf "  %-36s %7d ms  peak %7d KB  goal <= 50 ms, <= 40960 KB: %s\n", "repeat search, no row", rs, rk, \
    (rs <= 50 && rk <= 40960) ? "met" : "not met"
  printf "  %-36s %7d ms  peak %7d KB\n", "repeat search, a few rows", ss, sk
  printf "  %-36s %7d ms  peak %7d KB  (which a repeat search skips)\n", "opening the library (list)", os, ok
  printf "  repeat search %.1fx faster than the full pass\n", fs / rs
  printf "  index on disk %d bytes, text of its rows %d bytes: %.2fx (goal <= 2x)\n", ib, tb, ib / tb
}'
