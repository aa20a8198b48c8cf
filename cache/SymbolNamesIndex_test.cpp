/*
 * Checks that a symbol index answers alike whether it is filled from collected entries or falls
 * back to walking the map. Each case gathers the entries of one shared map into a fresh collector,
 * moves it into a new index and looks names up in other letter case. Both cases expect the same
 * lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <ffsearch/cache/SymbolNamesIndex.h>

namespace FreeFormSearch {
namespace {

using ::testing::ElementsAre;

// Finds gives "partition:symbol" for each entry that ForEach visits.
std::vector<std::string> Finds(const SymbolNamesIndex& index, const std::string& symbol,
                               std::size_t partition = SymbolNamesIndex::kAnyPartition) {
    std::vector<std::string> found;
    index.ForEach(symbol, partition, [&](const auto& part, const auto& entry) {
        found.push_back(part.first + ":" + entry.first);
    });
    return found;
}

// Entries handed over in an order of their own, or short of some, give the answers of the walk.
TEST(SymbolNamesIndex, EntriesInAnyOrderOrShortOfSomeAnswerAsTheWalk) {
    auto map = std::make_shared<SymbolNamesMap>();
    // Ignoring case, the map orders these a, B, C, so their positions are 0, 1 and 2 although B
    // goes in first.
    for (const char* partition : {"B", "a", "C"})
        for (const char* symbol : {"res", "Cap", "x"}) (*map)[partition][symbol].insert(".1");
    (*map)["Empty"];

    const struct {
        const char* name;
        bool skipOne;
    } cases[] = {{"every entry, partitions numbered against the map's order", false},
                 {"one entry missing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolNamesEntries entries;
        bool skipped = false;
        // Going backwards numbers Empty, C, B and a from 0 to 3 while their positions run from 3
        // down to 0, so an index that took numbers for positions would name the wrong partitions.
        for (auto partition = map->rbegin(); partition != map->rend(); ++partition) {
            const std::uint32_t number = entries.Number(*partition);
            for (const auto& symbol : partition->second) {
                // Drops Cap of C, which leaves eight entries for nine symbols and so sends the
                // constructor to the walk.
                if (c.skipOne && !skipped) {
                    skipped = true;
                    continue;
                }
                entries.Add(number, symbol);
            }
        }
        const SymbolNamesIndex index(map, std::move(entries));
        EXPECT_THAT(Finds(index, "RES"), ElementsAre("a:res", "B:res", "C:res"));
        EXPECT_THAT(Finds(index, "cap"), ElementsAre("a:Cap", "B:Cap", "C:Cap"));
        EXPECT_THAT(Finds(index, "x", index.FindPartition("b")), ElementsAre("B:x"));
        EXPECT_THAT(Finds(index, "x", index.FindPartition("empty")), ElementsAre());
        EXPECT_THAT(Finds(index, "missing"), ElementsAre());
    }
}

}  // namespace
}  // namespace FreeFormSearch
