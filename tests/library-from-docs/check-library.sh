#!/bin/sh
# Makes the library of make-library.sh and checks that ffsearch lists and searches it as the
# documents say (the outputs in expected/).
#     check-library.sh FFSEARCH SCHEMA_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ffsearch=$1
work=$3
sh "$here/make-library.sh" "$2" "$work"
cd "$work"

check() {
    expected=$1
    shift
    if ! "$ffsearch" "$@" --library Shop.clb > actual.out 2> actual.err; then
        echo "ffsearch $* failed:" >&2
        cat actual.err >&2
        exit 1
    fi
    if ! diff -u "$here/expected/$expected" actual.out; then
        echo "ffsearch $* printed other than expected/$expected" >&2
        exit 1
    fi
}

check list.txt list
check search.txt search --no-progress
check all-columns.csv search --no-progress --all-columns --format csv
check r-1k.json search --no-progress --format json --ds Parts:Passives R-1K
