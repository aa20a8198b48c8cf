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
# A build with CMAKE_SKIP_INSTALL_RPATH installs the tool without a run path, as into a system
# folder: it then finds the libraries through LD_LIBRARY_PATH, as a user's would.
libdir=$(dirname "$(find "$prefix" -name 'libffsearch.so.*' | head -n 1)")
LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
share=$prefix/share
for check in library configuration; do
    sh "$here/check-$check.sh" "$tool" "$share/ffsearch" "$share/doc/ffsearch" "$3/$check"
done
