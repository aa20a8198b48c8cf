#pragma once

#include <string>

namespace ffstest {

// TempDir is a fresh folder for one test, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // File gives the path of `relative` inside the folder.
    std::string File(const std::string& relative) const { return m_path + "/" + relative; }
    // Write creates `relative` (and its folders) holding exactly `bytes`; gives its path.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    // MakeDir creates `relative` and its parents; gives its path.
    std::string MakeDir(const std::string& relative) const;

private:
    std::string m_path;
};

// CopyFolder copies the folder `from` with everything in it to `to`, which it creates.
void CopyFolder(const std::string& from, const std::string& to);

// ReadFile gives the bytes of `path`, or the empty text when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace ffstest
