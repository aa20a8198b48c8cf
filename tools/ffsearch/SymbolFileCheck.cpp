#include "tools/ffsearch/SymbolFileCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <locale>

#include "tools/ffsearch/DatabaseCheck.h"
#include <ffsearch/host/utils/CSymbolFinder.h>

namespace ffsearch {
namespace {

// The reader holds a file's length in a signed 32-bit count.
constexpr std::uintmax_t kLargestFile = 0x7FFFFFFF;

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string Trimmed(const std::string& text) {
    const auto space = [](char c) { return std::isspace(c, std::locale::classic()); };
    std::size_t first = 0, last = text.size();
    while (first < last && space(text[first])) ++first;
    while (last > first && space(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// CheckLine checks one logical line (continuations already joined) that starts on `line`.
bool CheckLine(const std::string& text, int line, const std::string& path, bool& sawProperty,
               CFindings& findings) {
    if (text.size() < 2 || text[0] != 'U' || text[1] != ' ') return true;
    std::size_t at = 0;
    int spaces = 0;
    while (spaces < 7 && (at = text.find(' ', at)) != std::string::npos) ++spaces, ++at;
    if (spaces < 7) {
        findings.push_back({SFinding::ESeverity::Error, path, line,
                            "property line with fewer than seven fields is not read"});
        return false;
    }
    sawProperty = true;
    if (Trimmed(text.substr(at, text.find('=', at) - at)).empty()) {
        findings.push_back({SFinding::ESeverity::Error, path, line, "property line without a property name"});
        return false;
    }
    return true;
}

}  // namespace

bool CheckSymbolFile(const std::string& path, CFindings& findings) {
    std::string reason;
    struct stat info {};
    if (!CheckReadableFile(path, reason) || ::stat(path.c_str(), &info) != 0) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, "the symbol file is " + reason});
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) >= kLargestFile) {
        findings.push_back(
            {SFinding::ESeverity::Error, path, 0, "the symbol file is too large to be read (2 GiB or more)"});
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (!in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()))) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, "the symbol file cannot be read"});
        return false;
    }

    // Logical lines end at a run of CR and LF bytes or at a NUL; a "+" right after a run continues
    // the line. Lines are counted as an editor counts them (CR LF, CR or LF each end one).
    bool ok = true, sawProperty = false;
    int line = 1;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int start = line;
        std::string text;
        while (at < bytes.size()) {
            if (bytes[at] == '\0') {
                ++at;
                break;
            }
            if (!IsBreak(bytes[at])) {
                text += bytes[at++];
                continue;
            }
            for (; at < bytes.size() && IsBreak(bytes[at]); ++at)
                if (bytes[at] == '\n' || at + 1 == bytes.size() || bytes[at + 1] != '\n') ++line;
            if (at == bytes.size() || bytes[at] != '+') break;
            ++at;
        }
        if (!text.empty()) ok = CheckLine(text, start, path, sawProperty, findings) && ok;
    }
    if (ok && !sawProperty) {
        // A text without properties may be a symbol still to be filled in; control bytes besides the
        // line breaks and blanks say that the file is something else that was put there.
        const bool binary = std::any_of(bytes.begin(), bytes.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
                   byte != '\v';
        });
        if (binary)
            findings.push_back(
                {SFinding::ESeverity::Error, path, 0,
                 "the file is not a symbol file: it holds control bytes and no property line"});
        else
            findings.push_back(
                {SFinding::ESeverity::Warning, path, 0, "the symbol file holds no property line"});
        ok = !binary;
    }
    return ok;
}

bool CheckSymbolPartition(const std::string& folder, const std::string& partition, CFindings& findings) {
    const std::string subject = "the folder of symbol partition '" + partition + "'";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        findings.push_back({SFinding::ESeverity::Error, folder, 0, subject + " is missing"});
        return false;
    }
    CSymbolFinder finder;
    if (!finder.SearchSymbols(folder.c_str(), false, false)) {
        findings.push_back({SFinding::ESeverity::Error, folder, 0, subject + " has no readable sym folder"});
        return false;
    }
    if (finder.GetSymbols().empty())
        findings.push_back(
            {SFinding::ESeverity::Warning, folder + "/sym", 0, subject + " holds no symbol files"});
    bool ok = true;
    for (const std::string& symbol : finder.GetSymbols())
        ok = CheckSymbolFile(folder + "/sym/" + symbol, findings) && ok;
    return ok;
}

}  // namespace ffsearch
