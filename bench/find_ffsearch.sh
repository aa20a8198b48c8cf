# Sourced by the bench/process_*.sh scripts: with `root` the repository and `ffsearch` the path that
# --ffsearch gave (or empty), checks that the tools named after it are there and sets `ffsearch` to
# the absolute path of the program to run (build/, else build-bench/), or ends the script.
find_ffsearch() {
  local tool candidate
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 1; }
  done
  if [ -z "$ffsearch" ]; then
    for candidate in "$root/build/tools/ffsearch/ffsearch" "$root/build-bench/tools/ffsearch/ffsearch"; do
      if [ -x "$candidate" ]; then ffsearch=$candidate; break; fi
    done
  fi
  [ -x "$ffsearch" ] || { echo "$0: no ffsearch found; build it or give --ffsearch" >&2; exit 1; }
  # The commands run in the library's folder: ffsearch is named by its absolute path.
  ffsearch=$(cd "$(dirname "$ffsearch")" && pwd)/$(basename "$ffsearch")
}
