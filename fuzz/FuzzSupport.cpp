/*
 * Gives the fuzz entries their shared tools: a temporary folder for input files, a check that
 * aborts, a splitter for raw bytes and a silent log. The folder is made when the first file is
 * written and is then reused by the whole process.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <ffsearch/host/search/Log.h>

namespace ffsfuzz {
namespace {

std::string s_folder;

// Runs at normal exit only. Require ends the process with abort, which skips exit handlers, so the
// folder of a failing run stays on disk.
void RemoveFolder() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(s_folder, ignored);
}

const std::string& Folder() {
    if (s_folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/ffsfuzz-XXXXXX";
        // The call replaces the X characters in place, so it needs a writable buffer, and the name
        // is stored only once the folder exists.
        Require(::mkdtemp(&pattern[0]) != nullptr, "cannot make a temporary folder");
        s_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return s_folder;
}

}  // namespace

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// A later call with the same name overwrites the file. A null pointer with size 0 gives an empty
// file, which callers use to obtain a path for saving.
std::string InputFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so the check below also catches a write that fails only
    // then.
    out.close();
    Require(static_cast<bool>(out), "cannot write the input file");
    return path;
}

// Each chunk is a length byte followed by that many bytes, cut off at the end of the input: the
// bytes 2, 'A', 'B', 5, 'C' give "AB" and "C". A zero length gives an empty chunk, and since the
// length byte is always consumed, the loop ends for every input.
std::vector<std::string> Chunks(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> chunks;
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t wanted = data[offset];
        ++offset;
        const std::size_t length = std::min(wanted, size - offset);
        chunks.emplace_back(reinterpret_cast<const char*>(data + offset), length);
        offset += length;
    }
    return chunks;
}

void QuietLog() {
    tools::SetLogSink([](const std::string&, tools::ELogLevel) {});
}

}  // namespace ffsfuzz
