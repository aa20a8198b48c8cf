// A search over a large generated symbol directory must deliver exactly the rows recorded in
// testdata/generated-rows.txt: every cell of every row in order, the columns the search learned and
// how often the observer heard of one. The generator is deterministic, so the record is stable.
//
// To record anew (only when the format's meaning changes on purpose):
//     FFS_RECORD_ROWS=path/to/generated-rows.txt ffs_symbols_tests --gtest_filter='GeneratedSymbols*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testsupport/RecordingObserver.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

#ifndef FFS_SYMBOLS_TESTDATA
#error "FFS_SYMBOLS_TESTDATA names the folder of the recorded rows"
#endif

namespace {

// Lcg is a small generator whose sequence is the same on every platform and library.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    // Below gives a number in [0, bound).
    unsigned Below(unsigned bound) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }
    bool OneIn(unsigned n) { return Below(n) == 0; }

private:
    std::uint64_t m_state;
};

const char* const kNames[] = {"Description", "Value",      "VALUE", "Tolerance", "Package",   "Part Number",
                              "Pin Count",   "Mapped",     "Self",  "Nameless",  "Long Name", "Manufacturer",
                              "Voltage",     "Temp Range", "Alias", "Footprint"};
const char* const kWhite[] = {" ", "\t", "  ", "\v", "\f", " \t "};

std::string Letters(Lcg& random, unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += static_cast<char>('a' + random.Below(26));
    return text;
}

// PropertyText gives name "=" value with the oddities a real library shows now and then.
std::string PropertyText(Lcg& random, int file) {
    std::string name = kNames[random.Below(sizeof(kNames) / sizeof(kNames[0]))];
    std::string value = "v" + std::to_string(file) + "_" + Letters(random, random.Below(12));
    switch (random.Below(14)) {
        case 0:
            value += "=" + Letters(random, 3);
            break;
        case 1:
            return name;  // no "=": empty value
        case 2:
            value = kWhite[random.Below(6)];
            break;
        case 3:
            name = kWhite[random.Below(6)] + name + kWhite[random.Below(6)];
            break;
        case 4:
            value = kWhite[random.Below(6)] + value + kWhite[random.Below(6)];
            break;
        case 5:
            value += "\xc3\xa4\xff\x01";
            break;
        case 6:
            value.clear();
            break;
        default:
            break;
    }
    return name + "=" + value;
}

// PropertyLine gives a property line, sometimes one the parser must ignore.
std::string PropertyLine(Lcg& random, int file) {
    const std::string text = PropertyText(random, file);
    switch (random.Below(20)) {
        case 0:
            return "U  20  0 3 0 " + text;  // empty fields still count
        case 1:
            return "U 10 20 10 0 3 " + text;  // six spaces: may still reach seven inside the text
        case 2:
            return "u 10 20 10 0 3 0 " + text;
        case 3:
            return "UX 20 10 0 3 0 1 " + text;
        case 4:
            return "U";
        default:
            return "U 10 20 10 0 3 0 " + text;
    }
}

std::string GraphicLine(Lcg& random) {
    const char* kinds[] = {"L", "P", "T", "A", "C"};
    std::string line = kinds[random.Below(5)];
    for (unsigned i = 0, n = 3 + random.Below(5); i < n; ++i)
        line += " " + std::to_string(random.Below(2000));
    return line;
}

// Break gives the line break of a file's style: LF, CRLF, CR, or any of them line by line.
std::string Break(Lcg& random, int style) {
    const char* breaks[] = {"\n", "\r\n", "\r"};
    if (style < 3) return breaks[style];
    return breaks[random.Below(3)];
}

// SymbolFile gives the bytes of generated file `file`: header, property and graphic lines, with
// continuations, blank lines, NUL bytes and a last line without break mixed in.
std::string SymbolFile(int file) {
    Lcg random(static_cast<std::uint64_t>(file) + 1);
    if (file % 97 == 0) return std::string();
    const int style = file % 5 == 0 ? 1 : file % 11 == 0 ? 2 : file % 13 == 0 ? 3 : 0;
    if (file % 89 == 0) return "\r\n\n\r" + Break(random, style);

    std::string text = "V 54" + Break(random, style) + "K 1234 SYM" + std::to_string(file);
    for (unsigned i = 0, n = random.Below(14); i < n; ++i) {
        text += Break(random, style);
        if (random.OneIn(9)) text += Break(random, style);  // a blank line
        text += PropertyLine(random, file);
        switch (random.Below(12)) {
            case 0:
                text += Break(random, style) + "+" + Letters(random, 4);
                break;
            case 1:
                text += Break(random, style) + "+ " + Letters(random, 2);
                break;
            case 2:
                text += Break(random, style) + Break(random, style) + "+x";
                break;
            case 3:
                text += Break(random, style) + " +notcontinued";
                break;
            case 4:
                text += std::string(1, '\0') + "+" + Letters(random, 3);
                break;
            default:
                break;
        }
    }
    if (random.OneIn(6))
        text += Break(random, style) + "U 1 2 3 4 5 6 Na" + Break(random, style) + "+me=joined";
    for (unsigned i = 0, n = random.Below(20); i < n; ++i) text += Break(random, style) + GraphicLine(random);
    if (file % 211 == 0) text += Break(random, style) + "U 1 2 3 4 5 6 Long=" + std::string(600, 'L');
    if (!random.OneIn(5)) text += Break(random, style);
    return text;
}

std::string FileName(int file) {
    char name[32];
    const char* stems[] = {"res", "CAP", "ic-", "Mixed Case "};
    std::snprintf(name, sizeof(name), "%s%05d.%d", stems[file % 4], file, file % 3 + 1);
    return name;
}

// Escaped writes `text` so that every byte shows and the record stays one line per cell.
std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

class DirectoryProvider : public FreeFormSearch::CSymbolDataProvider {
public:
    DirectoryProvider(const FreeFormSearch::IVelaLibrariesSettings& settings, const std::string& path)
        : CSymbolDataProvider(settings) {
        RegisterDataSource("Gen", path);
    }
};

// ExactProvider is a provider of exactly the base class, registered from outside, as the central
// library's provider is: only such an object reads with the provider's own readers directly.
class ExactProvider {
public:
    ExactProvider(const FreeFormSearch::IVelaLibrariesSettings& settings, const std::string& path)
        : m_provider(settings) {
        Registry::Register(m_provider, "Gen", path);
    }
    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
        return m_provider.GetFirst(observer, ds);
    }
    bool GetNext(SearchPlugin::CRow& row) { return m_provider.GetNext(row); }
    SearchPlugin::CColumnSet Columns(const std::string& ds) const { return m_provider.Columns(ds); }

private:
    // Registry reaches the protected registry of a base-class object through pointers to members.
    struct Registry : FreeFormSearch::CSymbolDataProvider {
        static void Register(CSymbolDataProvider& provider, const std::string& name,
                             const std::string& path) {
            (provider.*&Registry::RegisterDataSource)(name, path, SearchPlugin::CColumnSet());
        }
    };
    FreeFormSearch::CSymbolDataProvider m_provider;
};

// PassThroughProvider replaces the reading and the line reader with its own, which hand the work
// on to the base: the rows must not change.
class PassThroughProvider : public DirectoryProvider {
public:
    using DirectoryProvider::DirectoryProvider;

protected:
    bool ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer, long& size) override {
        return DirectoryProvider::ReadSymbolFile(dir, name, buffer, size);
    }
    void ParseULine(const std::string& line, bool continued) override {
        DirectoryProvider::ParseULine(line, continued);
    }
};

// SearchRecord searches the generated directory and gives the record of what the search delivered.
template <typename Provider>
std::string SearchRecord(const std::string& path) {
    ffstest::TestSettings settings;
    settings.columnNames = {{"Mapped", "Value"}, {"Self", "Symbol"}, {"Nameless", ""}, {"Alias", "package"}};
    Provider provider(settings, path);
    ffstest::RecordingObserver observer;

    std::string record;
    int index = 0;
    for (bool more = provider.GetFirst(observer, "Gen"); more; ++index) {
        SearchPlugin::CRow row;
        more = provider.GetNext(row);
        record += "row " + std::to_string(index) + "\n";
        for (const auto& cell : row) record += Escaped(cell.first->first) + "=" + Escaped(cell.second) + "\n";
    }
    record += "columns\n";
    for (const auto& column : provider.Columns("Gen"))
        record += Escaped(column.first) + " " + std::to_string(column.second) + "\n";
    record += "announced " + std::to_string(observer.added) + "\n";
    return record;
}

TEST(GeneratedSymbolsTest, SearchDeliversTheRecordedRows) {
    ffstest::TempDir dir;
    for (int file = 0; file < 2500; ++file) dir.Write("sym/" + FileName(file), SymbolFile(file));
    const std::string record = SearchRecord<ExactProvider>(dir.Path());
    EXPECT_TRUE(SearchRecord<DirectoryProvider>(dir.Path()) == record) << "a derived class changed the rows";
    EXPECT_TRUE(SearchRecord<PassThroughProvider>(dir.Path()) == record) << "overrides changed the rows";

    if (const char* out = std::getenv("FFS_RECORD_ROWS")) {
        std::ofstream(out, std::ios::binary) << record;
        GTEST_SKIP() << "recorded into " << out;
    }
    const std::string expected = ffstest::ReadFile(std::string(FFS_SYMBOLS_TESTDATA) + "/generated-rows.txt");
    ASSERT_FALSE(expected.empty()) << "no recorded rows";
    // Compare line by line so that a difference names its row instead of dumping megabytes.
    size_t at = 0;
    int line = 1;
    while (at < record.size() && at < expected.size()) {
        const size_t end = record.find('\n', at);
        const size_t expectedEnd = expected.find('\n', at);
        if (end != expectedEnd || record.compare(at, end - at, expected, at, end - at) != 0) {
            const size_t rowStart = std::min(record.rfind("row ", at), at);
            FAIL() << "line " << line << " differs, in "
                   << record.substr(rowStart, record.find('\n', rowStart) - rowStart)
                   << "\n  got:      " << record.substr(at, end - at)
                   << "\n  recorded: " << expected.substr(at, expectedEnd - at);
        }
        at = end + 1;
        ++line;
    }
    EXPECT_EQ(record.size(), expected.size());
}

}  // namespace
