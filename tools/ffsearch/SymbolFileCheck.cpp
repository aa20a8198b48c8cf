#include "tools/ffsearch/SymbolFileCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <locale>
#include <string_view>

#include "providers/symbols/SymbolFileGrammar.h"
#include "tools/ffsearch/DatabaseCheck.h"
#include <ffsearch/host/utils/CSymbolFinder.h>

namespace ffsearch {
namespace {

namespace SymbolFile = FreeFormSearch::SymbolFile;

// LineCounter gives the line, as an editor counts them (CR LF, CR or LF each end one), on which a
// byte of the file lies, for positions asked in ascending order.
class LineCounter {
public:
    explicit LineCounter(const std::string& bytes) : m_bytes(bytes) {}
    int LineOf(long position) {
        for (; m_at < position; ++m_at)
            if (m_bytes[m_at] == '\n' || (m_bytes[m_at] == '\r' && m_bytes[m_at + 1] != '\n')) ++m_line;
        return m_line;
    }

private:
    const std::string& m_bytes;
    long m_at = 0;
    int m_line = 1;
};

}  // namespace

bool CheckSymbolFile(const std::string& path, CFindings& findings) {
    std::string reason;
    struct stat info {};
    if (!CheckReadableFile(path, reason) || ::stat(path.c_str(), &info) != 0) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, "the symbol file is " + reason});
        return false;
    }
    if (info.st_size > SymbolFile::kMaxFileSize) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, SymbolFile::kTooLarge});
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The grammar reads a NUL after the last byte.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    if (!in.read(&bytes[0], static_cast<std::streamsize>(info.st_size))) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, "the symbol file cannot be read"});
        return false;
    }

    // The property lines as the symbol provider reads them, each with the line it starts on.
    std::locale locale;
    const std::ctype<char>& ctype = SymbolFile::TrimmingType(locale);
    const long size = static_cast<long>(info.st_size);
    LineCounter lines(bytes);
    bool ok = true, sawProperty = false;
    std::string joined;
    SymbolFile::ForEachPropertyLine(bytes.data(), size, [&](const SymbolFile::Line& line) {
        const int number = lines.LineOf(line.begin);
        std::string_view text;
        if (!SymbolFile::PropertyTextOf(
                std::string_view(bytes.data() + line.begin, static_cast<std::size_t>(line.end - line.begin)), text)) {
            findings.push_back({SFinding::ESeverity::Error, path, number,
                                "property line with fewer than seven fields is not read"});
            ok = false;
            return;
        }
        sawProperty = true;
        if (line.continued) {
            joined.assign(text.data(), text.size());
            text = std::string_view(joined.data(), SymbolFile::JoinContinuations(&joined[0], joined.size()));
        }
        if (SymbolFile::SplitProperty(text, ctype).name.empty()) {
            findings.push_back({SFinding::ESeverity::Error, path, number, "property line without a property name"});
            ok = false;
        }
    });
    if (ok && !sawProperty) {
        // A text without properties may be a symbol still to be filled in; control bytes besides the
        // line breaks and blanks say that the file is something else that was put there.
        const bool binary = std::any_of(bytes.begin(), bytes.begin() + size, [](char c) {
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
    // As with the lines, the check comes first in the expression, so one bad file does not keep
    // the others from being checked.
    for (const std::string& symbol : finder.GetSymbols())
        ok = CheckSymbolFile(folder + "/sym/" + symbol, findings) && ok;
    return ok;
}

}  // namespace ffsearch
