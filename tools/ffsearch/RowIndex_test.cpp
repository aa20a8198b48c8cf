// The index of rows on its own: what goes in comes out in order, only valid files are trusted, and
// the candidates of a search hold every row that can match.
#include "tools/ffsearch/RowIndex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <random>
#include <thread>

#include "testsupport/TempDir.h"
#include "tools/ffsearch/TextMatcher.h"

namespace ffsearch {
namespace {

using Cells = std::vector<std::pair<std::string, std::string>>;  // column, text

class RowIndexTest : public ::testing::Test {
protected:
    ffstest::TempDir m_temp;
    const std::string m_path = m_temp.File("rows.index");
    SearchPlugin::CColumnSet m_columns;  // the provider's column set, into which rows point

    SearchPlugin::CRow Row(const Cells& cells) {
        SearchPlugin::CRow row;
        for (const auto& [column, text] : cells)
            row.emplace(m_columns.emplace(column, column == "PlaceInfo" ? 2 : 1).first, text);
        return row;
    }

    // Build writes an index of `sources` (data source name to rows) stamped with `files`.
    bool Build(const std::vector<std::pair<std::string, std::vector<Cells>>>& sources,
               const std::vector<std::string>& files = {}, const std::string& key = "key",
               unsigned long long maxBytes = 1ull << 30) {
        auto builder = CRowIndexBuilder::Start(m_path, key, StampFiles(files), maxBytes,
                                               [](const std::string& column) { return column != "PlaceInfo"; });
        if (!builder) return false;
        for (const auto& [name, rows] : sources) {
            builder->BeginSource("T", name);
            for (const Cells& cells : rows) builder->AddRow(Row(cells));
            builder->EndSource({"found-" + name});
        }
        return builder->Commit();
    }

    // Files gives the names of the index's files in the folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (boost::filesystem::directory_iterator it(m_temp.Path()), end; it != end; ++it)
            if (it->path().filename().string().rfind("rows.index", 0) == 0) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Read gives the candidate rows of `name` for `required`, as column-text pairs.
    static std::vector<Cells> Read(const CRowIndex& index, const std::string& name,
                                   const std::optional<std::vector<std::string>>& required = std::nullopt) {
        const SIndexedSource* source = index.Find("T", name);
        std::vector<Cells> result;
        EXPECT_TRUE(source != nullptr && index.ForEachCandidate(*source, required, [&](const SearchPlugin::CRow& row) {
            result.emplace_back();
            for (const auto& [column, text] : row) result.back().emplace_back(column->first, text);
        }));
        return result;
    }
};

TEST_F(RowIndexTest, GivesBackEveryRowInOrderWithItsColumns) {
    std::vector<Cells> rows;
    for (int i = 0; i < 1500; ++i)  // several batches, spread over the shards
        rows.push_back({{"Name", "part " + std::to_string(i)}, {"Package", i % 2 ? "0603" : "0402"},
                        {"PlaceInfo", "DSName=Big"}, {"Wide", std::string(100 + i % 7, 'w')}});
    rows.push_back({{"Only", "a column of its own"}});
    rows.push_back({{"Name", ""}});
    ASSERT_TRUE(Build({{"Small", {{{"Name", "x"}}}}, {"Big", rows}, {"Empty", {}}}));
    const auto index = CRowIndex::Open(m_path, "key");
    ASSERT_TRUE(index);
    EXPECT_EQ(Read(*index, "Big"), rows);
    EXPECT_EQ(Read(*index, "Small"), std::vector<Cells>({{{"Name", "x"}}}));
    EXPECT_TRUE(Read(*index, "Empty").empty());
    EXPECT_EQ(index->Find("T", "Big")->rows, rows.size());
    EXPECT_EQ(index->Find("T", "Big")->found, SearchPlugin::CNameSet({"found-Big"}));
    EXPECT_EQ(index->Find("T", "Big")->columns.find({"PlaceInfo", 0})->second, 2);
    EXPECT_EQ(index->Find("T", "Missing"), nullptr);
    EXPECT_EQ(index->Find("U", "Big"), nullptr);
}

TEST_F(RowIndexTest, TrustsOnlyAnIndexOfItsKeyWhoseFilesAreUnchanged) {
    const std::string file = m_temp.Write("lib/file", "abcdef");
    const std::string folder = m_temp.File("lib");
    const std::string absent = m_temp.File("lib/absent");
    ASSERT_TRUE(Build({{"S", {{{"A", "a"}}}}}, {file, folder, absent}));
    EXPECT_TRUE(CRowIndex::Open(m_path, "key"));
    EXPECT_FALSE(CRowIndex::Open(m_path, "other key"));
    EXPECT_FALSE(CRowIndex::Open(m_temp.File("none.index"), "key"));

    struct SChange {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<SChange> changes = {
        {"written in place, same size", [&] { m_temp.Write("lib/file", "abcdeF"); }},
        {"replaced", [&] {
             m_temp.Write("lib/new", "abcdef");
             ::rename(m_temp.File("lib/new").c_str(), file.c_str());
         }},
        {"a file added to the folder", [&] { m_temp.Write("lib/other", "x"); }},
        {"an absent file appears", [&] { m_temp.Write("lib/absent", ""); }},
        {"a file removed", [&] { ::unlink(file.c_str()); }},
    };
    for (const SChange& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(Build({{"S", {{{"A", "a"}}}}}, {file, folder, absent}));
        ASSERT_TRUE(CRowIndex::Open(m_path, "key"));
        change.apply();
        EXPECT_FALSE(CRowIndex::Open(m_path, "key"));
    }
}

TEST_F(RowIndexTest, KeepsNothingPastItsBoundOrWhenAbandoned) {
    std::vector<Cells> rows(200, Cells{{"A", std::string(1000, 'a')}});
    EXPECT_FALSE(Build({{"S", rows}}, {}, "key", 50000));
    auto builder = CRowIndexBuilder::Start(m_path, "key", {}, 1 << 30, [](const std::string&) { return true; });
    ASSERT_TRUE(builder);
    builder->BeginSource("T", "S");
    builder->AddRow(Row({{"A", "a"}}));
    builder->EndSource({});
    builder->Abandon();
    EXPECT_FALSE(builder->Commit());
    builder.reset();
    EXPECT_FALSE(CRowIndex::Open(m_path, "key"));
    // Nothing of either is left in the folder.
    EXPECT_THAT(Files(), ::testing::IsEmpty());
}

// The candidates for the texts a matcher requires hold every row the matcher accepts: texts in
// several scripts, cut anywhere, short and long, in lists of values too.
TEST_F(RowIndexTest, CandidatesHoldEveryRowThatCanMatch) {
    const std::vector<std::string> pieces = {"Ω", "10k", "ÜBUNG", "µF", "a\"b", "ﬁ", "straße", "|x|y", "\\|z",
                                             "0603", "ǅ", "k", "ab", "", "NAND gate", "é", "e\xCC\x81"};
    std::mt19937 random(7);
    std::vector<Cells> rows;
    for (int i = 0; i < 400; ++i) {
        Cells cells;
        for (const char* column : {"A", "B", "Symbol"}) {
            std::string text;
            for (int n = random() % 4; n > 0; --n) text += pieces[random() % pieces.size()];
            cells.emplace_back(column, text);
        }
        rows.push_back(cells);
    }
    ASSERT_TRUE(Build({{"S", rows}}));
    const auto index = CRowIndex::Open(m_path, "key");
    ASSERT_TRUE(index);
    for (int q = 0; q < 300; ++q) {
        const Cells& from = rows[random() % rows.size()];
        const std::string& text = from[random() % from.size()].second;
        const std::size_t at = text.empty() ? 0 : random() % text.size();
        std::vector<std::string> terms = {text.substr(at, 1 + random() % 8)};
        if (q % 3 == 0) terms.push_back(pieces[random() % pieces.size()]);
        const CTextMatcher matcher(terms, q % 4 == 0);
        SCOPED_TRACE(::testing::PrintToString(terms));
        const auto candidates = Read(*index, "S", matcher.RequiredTexts());
        std::size_t next = 0;
        for (const Cells& row : rows) {
            std::vector<CTextMatcher::SCellText> cells;
            for (const auto& [column, cell] : row) cells.push_back({cell, column == "Symbol"});
            if (!matcher.Matches(cells)) continue;
            // Every matching row is a candidate, in order.
            while (next < candidates.size() && candidates[next] != row) ++next;
            ASSERT_LT(next, candidates.size());
        }
    }
}

TEST_F(RowIndexTest, BuildersAtOnceLeaveOneWholeIndex) {
    std::vector<std::thread> builders;
    for (int b = 0; b < 4; ++b)
        builders.emplace_back([this, b] {
            std::vector<Cells> rows(300 + 100 * b, Cells{{"A", "builder " + std::to_string(b)}});
            EXPECT_TRUE(Build({{"S", rows}}));
        });
    for (auto& builder : builders) builder.join();
    const auto index = CRowIndex::Open(m_path, "key");
    ASSERT_TRUE(index);
    const auto rows = Read(*index, "S");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size(), 300 + 100 * std::stoul(rows[0][0].second.substr(8)));
    for (const Cells& row : rows) EXPECT_EQ(row, rows[0]);
    // The index file, the lock that builders take in turn to put one in place, and shards; no
    // builder's own lock or unfinished file is left.
    const std::vector<std::string> files = Files();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0], "rows.index");
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_THAT(files[i], ::testing::MatchesRegex("rows\\.index\\.([0-9a-f-]+\\.[0-9]+|lock)"));
}

}  // namespace
}  // namespace ffsearch
