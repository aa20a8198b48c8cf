#!/bin/sh
# Runs the examples of docs/library-format.md: makes the worked example's library with its script,
# runs the commands shown after it, checks the layout and the search database example against
# it, and checks that ffsearch lists, shows and searches that library as the documents say (the
# outputs in expected/).
#     check-library.sh FFSEARCH SCHEMA_DIR DOCS_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/examples.sh"
ffsearch=$1
work=$4
make_worked_library "$@"
examples=$work/library-examples
# The commands of every console example run in the library's folder; the other examples are
# checked one by one below.
for example in "$examples"/*; do
    case $(basename "$example") in
    *.console) run_console "$example" ;;
    worked-example.sh | layout.txt | search-db.sql) ;;
    *) echo "library-format.md: the example $(basename "$example") is one this test does not run" >&2; exit 1 ;;
    esac
done

# The layout shown for symbol partitions is what the worked example makes: each line a name, two
# blanks of indentation a level.
awk '{ match($0, /^ */); depth = RLENGTH / 2; name = substr($0, RLENGTH + 1); sub(/\/$/, "", name)
       path[depth] = name; line = path[0]; for (i = 1; i <= depth; i++) line = line "/" path[i]
       print line }' "$examples/layout.txt" > layout.paths
while IFS= read -r path; do
    if [ ! -e "$path" ]; then
        echo "library-format.md shows $path in the layout, which the worked example does not make" >&2
        exit 1
    fi
done < layout.paths

# The search database example is read as the worked example's own one would be: res is Basic:res.1.
sqlite3 "$work/example-search.db" < "$examples/search-db.sql"
"$ffsearch" search --no-progress --library Shop.clb --search-db "$work/example-search.db" \
    --ds Parts:Passives --columns 'Part Number,Symbol' --format csv R-1K > search-db.actual
printf 'Data Source Type,Data Source,Part Number,Symbol\nParts,Passives,R-1K,Basic:res.1\n' > search-db.expected
diff -u search-db.expected search-db.actual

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
check all-columns.csv search --no-progress --all-columns --format csv
check r-1k.json search --no-progress --format json --ds Parts:Passives R-1K
check show.txt show Parts:Passives
