# Shell functions that run the examples of a document; sourced by the check scripts.
#
# Every fenced block of a document is an example and carries a name on the line right before it,
# `<!-- example: NAME -->` (invisible where the document is shown). extract_examples writes each
# block to a file of that name; a block without a name fails the test, so that no example of the
# document goes unrun. A block named *.console holds commands, each on a line beginning with "$ ",
# each followed by what it prints on standard output.

# extract_examples DOC DIR
extract_examples() {
    mkdir -p "$2"
    awk -v dir="$2" '
        inside && /^```/ { inside = 0; close(file); next }
        inside { print > file; next }
        /^```/ {
            if (name == "") {
                printf "%s:%d: a fenced block without a <!-- example: NAME --> line right before it\n", FILENAME, FNR > "/dev/stderr"
                failed = 1
                name = "unnamed-" FNR
            }
            if (name in seen) {
                printf "%s:%d: a second example named %s\n", FILENAME, FNR, name > "/dev/stderr"
                failed = 1
            }
            seen[name] = 1
            inside = 1
            file = dir "/" name
            printf "" > file
            name = ""
            next
        }
        /^<!-- example: [^ ]+ -->$/ { name = $3; next }
        { name = "" }
        END {
            if (inside) { printf "%s: a fenced block that does not end\n", FILENAME > "/dev/stderr"; failed = 1 }
            exit failed
        }
    ' "$1"
}

# run_console FILE: runs the commands of a console example in the current folder and fails, showing
# the difference, when what they print is not what the example shows.
run_console() {
    awk '/^\$ / { print substr($0, 3) }' "$1" > console.commands
    : > console.actual
    while IFS= read -r command; do
        printf '$ %s\n' "$command" >> console.actual
        sh -c "$command" >> console.actual 2>> console.err || true
    done < console.commands
    if ! diff -u "$1" console.actual; then
        echo "the commands of $(basename "$1") printed other than the document shows; their errors:" >&2
        cat console.err >&2
        return 1
    fi
}

# make_worked_library FFSEARCH SCHEMA_DIR DOCS_DIR WORK_DIR: puts both tools on PATH under the names
# the documents call them by, extracts the examples of library-format.md to WORK_DIR/library-examples,
# runs its worked example's script in the new folder WORK_DIR/library and stays in that folder.
make_worked_library() {
    PATH=$(dirname "$1"):$(dirname "${SQLITE3:-sqlite3}"):$PATH
    export PATH
    rm -rf "$4"
    mkdir -p "$4/library"
    extract_examples "$3/library-format.md" "$4/library-examples"
    cd "$4/library"
    SCHEMAS=$2 sh -eu "$4/library-examples/worked-example.sh"
}
