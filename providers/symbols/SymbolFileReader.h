// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

namespace FreeFormSearch {

// SymbolFileReader reads symbol files whole: the file dir + "/sym/" + name, when it is a regular
// file of at most SymbolFile::kMaxFileSize bytes. A larger file is refused with a line in the
// host's log that names it. While it is open on a directory (Open), the files of that directory
// open relative to its "sym" folder, so the kernel walks one name instead of the whole path.
// Not thread-safe; owned by one provider or one search.
class SymbolFileReader {
public:
    SymbolFileReader() = default;
    ~SymbolFileReader() { Close(); }
    SymbolFileReader(const SymbolFileReader&) = delete;
    SymbolFileReader& operator=(const SymbolFileReader&) = delete;

    // Open makes the files of `dir` open relative to its "sym" folder; without effect when that
    // folder cannot be opened.
    void Open(const std::string& dir);
    // Close ends what Open began.
    void Close();

    // ReadNew reads the file into a new[] buffer of size + 1 bytes, the last a NUL, owned by the
    // caller. On false `buffer` is untouched; `size` is the file's length when the file was opened
    // but could not be read in full.
    bool ReadNew(const std::string& dir, const std::string& name, char*& buffer, long& size);
    // ReadInto reads the file into `buffer`, which then holds size + 1 bytes, the last a NUL; its
    // room is reused. On false `buffer` holds nothing of use.
    bool ReadInto(const std::string& dir, const std::string& name, std::string& buffer, long& size);

private:
    // OpenFile opens the file for reading; -1 when it cannot.
    int OpenFile(const std::string& dir, const std::string& name);
    // FileSize gives the length of the open file `fd` when it is a regular file that is read.
    bool FileSize(int fd, const std::string& dir, const std::string& name, long& size);

    int m_symDir = -1;
    std::string m_symDirPath;
    std::string m_path;
};

}  // namespace FreeFormSearch
