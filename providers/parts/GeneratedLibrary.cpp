/*
 * Builds test data from a seed: it registers a scheme, its partitions and their parts with the
 * fixture and returns rows for the symbol names table. One generator is handed by reference
 * through the helpers, so a draw moves the state for whatever is drawn later. Adding, dropping or
 * reordering a draw therefore changes the data that follows, and the recorded rows no longer
 * match. Parts are drawn first and symbol files last, from the same sequence.
 */
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include <ffsearch/providers/parts/GeneratedLibrary.h>

namespace ffstest {

namespace {

// Rng is a small linear congruential generator: the same numbers on every platform and library,
// unlike the standard distributions.
class Rng {
public:
    // The arithmetic is 64-bit unsigned and wraps; the added 1 gives seed 0 the state 1.
    explicit Rng(unsigned seed) : m_state(seed * 2654435761ULL + 1) {}
    std::uint32_t Next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, since the low bits of a generator modulo a power of two repeat
        // after short periods.
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // Below gives a number in [0, n).
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    // Needs n > 0, as Below divides by it; OneIn(1) is always true.
    bool OneIn(int n) { return Below(n) == 0; }

private:
    std::uint64_t m_state;
};

// Callers draw the index with Below(5), so a change of the entry count must change those calls
// too.
const char* const kSymbolPartitions[] = {"Analog", "Digital", "Power", "Misc", "Extra"};
constexpr int kSymbolCount = 120;

// Texts that the row assembly and the host forms must carry unchanged.
const char* const kOddTexts[] = {"",
                                 " ",
                                 "a|b",
                                 "back\\slash",
                                 "semi;colon",
                                 "eq=ual",
                                 "new\nline",
                                 "tab\there",
                                 "quote'd",
                                 "dq\"x",
                                 "'; DROP TABLE pdb_parts; --",
                                 "\xc2\xb5\xce\xa9 10\xc2\xb0",
                                 "100%",
                                 "trailing ",
                                 "Mixed Case",
                                 "mixed case",
                                 "|",
                                 "\\|"};

// Pads to five digits so that text order equals number order up to 99999: 14 with "P-" gives
// "P-00014".
std::string Number(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, n);
    return text;
}

std::string Pick(Rng& rng, const std::string& plain) {
    // The second draw happens only when an odd text is chosen, so a call uses one or two numbers.
    return rng.OneIn(6) ? kOddTexts[rng.Below(static_cast<int>(sizeof kOddTexts / sizeof *kOddTexts))]
                        : plain;
}

// The value is an argument, so its draws are made before the one for absence and are used up even
// when the result is nullopt.
template <class T>
std::optional<T> Maybe(Rng& rng, int absentOneIn, T value) {
    if (rng.OneIn(absentOneIn)) return std::nullopt;
    return value;
}

std::string SymbolName(int k) {
    return "sym_" + std::to_string(k);
}

// A symbol reference as a library part names it: bare, qualified by a partition, with an
// extension, in another letter case, or unknown to the search database.
std::string SymbolReference(Rng& rng) {
    // The ten values from 120 up name symbols that Describe does not record: 125 gives
    // "nosuch_125".
    const int k = rng.Below(kSymbolCount + 10);
    std::string name = k < kSymbolCount ? SymbolName(k) : "nosuch_" + std::to_string(k);
    // Values 3 to 5 take the default, so about half of the references stay bare.
    switch (rng.Below(6)) {
        case 0:
            return std::string(kSymbolPartitions[rng.Below(5)]) + ":" + name;
        case 1:
            return name + ".2";
        case 2:
            for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            return name;
        default:
            return name;
    }
}

std::vector<std::string> Names(Rng& rng, const char* prefix, int most) {
    std::vector<std::string> names;
    // The count, 0 to `most`, is drawn once at the start. Numbers come from only 50 values, so a
    // list can hold duplicates.
    for (int i = rng.Below(most + 1); i > 0; --i)
        names.push_back(Pick(rng, prefix + std::to_string(rng.Below(50))));
    return names;
}

// Property names that meet the row's fixed columns, with "description" differing from
// "Description" only by case.
const char* const kFixedColumns[] = {"Description", "description", "Cell", "Symbol",
                                     "Part Number", "Top Cell",    "Pins", "Height"};

LibPartData MakePart(Rng& rng, int n) {
    LibPartData part;
    part.inLibrary = !rng.OneIn(15);
    part.label = Maybe(rng, 12, Pick(rng, "Label " + std::to_string(n)));
    // Names repeat with a period of 97: n = 3 and n = 100 both give "Name3".
    part.name = Maybe(rng, 12, Pick(rng, "Name" + std::to_string(n % 97)));
    part.type = Maybe(rng, 10, std::string(rng.OneIn(2) ? "Discrete" : "IC"));
    part.description = Maybe(rng, 8, Pick(rng, "Generated part " + std::to_string(n)));
    // One present timestamp in seven lies in -999 to 0.
    part.timestamp = Maybe(rng, 9, rng.OneIn(7) ? -rng.Below(1000) : rng.Below(2000000000));
    part.cells = Names(rng, "CELL_", 3);
    for (int i = rng.Below(4); i > 0; --i) part.symbols.push_back(SymbolReference(rng));
    part.models = Names(rng, "MODEL_", 2);
    if (rng.OneIn(5)) part.reuseBlocks = Names(rng, "RB_", 2);

    // The default symbol: often one of the part's symbols in another case, sometimes unknown.
    if (!part.symbols.empty() && rng.OneIn(2)) {
        std::string symbol = part.symbols[rng.Below(static_cast<int>(part.symbols.size()))];
        if (rng.OneIn(2))
            for (char& c : symbol) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        part.defaultSymbol = symbol;
    } else if (rng.OneIn(3)) {
        // Also reached when the part has symbols but the draw above failed, so the default may be
        // a symbol that the part does not list.
        part.defaultSymbol = SymbolReference(rng);
    }
    part.topCell = Maybe(rng, 4, Pick(rng, "TOP_" + std::to_string(n % 31)));
    part.bottomCell = Maybe(rng, 4, Pick(rng, "BOT_" + std::to_string(n % 29)));
    part.refDesPrefix = Maybe(rng, 5, Pick(rng, rng.OneIn(2) ? "U" : "R"));
    // A present height is 0 or lies in -20 to 179, so zero and negative values occur as data,
    // distinct from an absent height.
    part.height = Maybe(rng, 4, rng.OneIn(6) ? 0 : rng.Below(200) - 20);
    part.undersideSpace = Maybe(rng, 3, rng.Below(10));
    if (!rng.OneIn(4)) part.alternateCells = Names(rng, "ALT_", 3);
    if (!rng.OneIn(4)) part.gates = Names(rng, "G", 4);
    if (!rng.OneIn(3)) {
        std::vector<LibSymbolGate> gates;
        for (int i = rng.Below(4); i > 0; --i) gates.push_back({SymbolReference(rng), Pick(rng, "A")});
        part.symbolGates = std::move(gates);
    }
    if (!rng.OneIn(5)) {
        static const char* const kPinTypes[] = {"IN", "OUT", "BI", "PWR", ""};
        std::vector<LibPin> pins;
        for (int i = rng.Below(11); i > 0; --i)
            pins.push_back({Pick(rng, std::to_string(pins.size() + 1)), kPinTypes[rng.Below(5)]});
        part.pins = std::move(pins);
    }
    if (!rng.OneIn(6)) {
        std::vector<LibProperty> properties;
        for (int i = rng.Below(7); i > 0; --i) {
            std::string name =
                rng.OneIn(8) ? kFixedColumns[rng.Below(8)] : "Prop" + std::to_string(rng.Below(12));
            // Braces evaluate their elements left to right, which fixes the order of the draws;
            // plain function arguments would leave it to the compiler.
            properties.push_back(
                {Pick(rng, name), Pick(rng, std::to_string(rng.Below(1000)) + "k"), rng.Below(3)});
        }
        part.properties = std::move(properties);
    }
    return part;
}

}  // namespace

std::vector<GeneratedSymbolFile> GeneratedLibrary::Describe(LibraryFixture& library,
                                                            const std::string& scheme, int parts,
                                                            unsigned seed) {
    Rng rng(seed);
    library.AddScheme(scheme, true);
    for (const char* partition : kPartitions) library.AddPartsPartition(scheme, partition);

    // Even numbers go to Sorted in ascending order, odd ones to Shuffled in a random order, with
    // every tenth part of Shuffled also in Sorted (one library record serves both).
    const int sorted = parts / 2;
    for (int i = 0; i < sorted; ++i) {
        // The odd number at i = 7 keeps the ascending order, as it falls between P-00012 and
        // P-00016.
        const std::string number = i == 7 ? "P-00014 'quoted'" : Number("P-", 2 * i);
        library.AddPart("Sorted", number, MakePart(rng, 2 * i));
    }
    std::vector<int> order;
    for (int i = 0; i < parts - sorted; ++i) order.push_back(2 * i + 1);
    // A Fisher-Yates shuffle written out, because the result of std::shuffle may differ between
    // standard libraries.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.Below(static_cast<int>(i))]);
    for (size_t i = 0; i < order.size(); ++i) {
        std::string number = Number("P-", order[i]);
        // Positions 3, 13 and 23 take P-00000, P-00002 and P-00004 in place of their own odd
        // numbers.
        if (i % 10 == 3) number = Number("P-", 2 * static_cast<int>(i / 10));
        if (i == 5) number = "p-lower";
        if (i == 6) number = "\xc3\x9c-umlaut";
        library.AddPart("Shuffled", number, MakePart(rng, order[i]));
    }

    std::vector<GeneratedSymbolFile> files;
    for (int k = 0; k < kSymbolCount; ++k) {
        // Each copy draws its partition anew, so a symbol can lie in several partitions, or twice
        // in the same one.
        const int copies = 1 + rng.Below(3);
        for (int c = 0; c < copies; ++c) {
            const char* partition = kSymbolPartitions[rng.Below(5)];
            files.push_back({partition, SymbolName(k), ".1"});
            if (rng.OneIn(3)) files.push_back({partition, SymbolName(k), ".2"});
            if (rng.OneIn(7)) files.push_back({partition, SymbolName(k), ""});
        }
    }
    return files;
}

}  // namespace ffstest
