#!/bin/sh
# Installs the build into a prefix of its own and runs the examples of the installed
# library-format.md and configuration.md with the installed tool and schemas, as a librarian who
# has only the installed package would.
#     check-installed.sh CMAKE BUILD_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$3"
mkdir -p "$3"
prefix=$3/prefix
"$1" --install "$2" --prefix "$prefix" > "$3/install.log"
tool=$prefix/bin/ffsearch
share=$prefix/share
for check in library configuration; do
    sh "$here/check-$check.sh" "$tool" "$share/ffsearch" "$share/doc/ffsearch" "$3/$check"
done
