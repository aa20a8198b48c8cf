#!/bin/sh
# Runs the examples of docs/configuration.md: each configuration file (a lone Datasource element is
# put into the levels above it) configures the library of library-format.md's worked example, and
# `check` and `show` must say what expected/configuration-NAME.* hold: the findings, and every
# property that a data source ends with a flag set for.
#     check-configuration.sh FFSEARCH SCHEMA_DIR DOCS_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/examples.sh"
ffsearch=$1
make_worked_library "$@"
examples=$4/examples
extract_examples "$3/configuration.md" "$examples"
failed=0
for example in "$examples"/*; do
    name=$(basename "$example")
    case $name in
    *.xml) ;;
    *) echo "configuration.md: the example $name is of no kind this test runs" >&2; exit 1 ;;
    esac
    base=${name%.xml}
    if grep -q '<dbc' "$example"; then
        cp "$example" "$name"
    else
        { echo '<dbc><extendedconfig><Datasources>'; cat "$example"; echo '</Datasources></extendedconfig></dbc>'; } > "$name"
    fi
    "$ffsearch" check --library Shop.clb --config "$name" > "$base.check" 2> "$base.err" ||
        { echo "check --config $name failed:" >&2; cat "$base.check" "$base.err" >&2; failed=1; }
    "$ffsearch" show --library Shop.clb --config "$name" --format csv Parts:Passives Symbols:Basic 2>> "$base.err" |
        awk -F, '$3 == "property" && $5 != ""' > "$base.csv"
    for kind in check csv; do
        diff -u "$here/expected/configuration-$base.$kind" "$base.$kind" ||
            { echo "configuration.md: $name is read other than expected/configuration-$base.$kind" >&2; failed=1; }
    done
done
exit $failed
