// The index of rows on its own: what goes in comes out in order, only valid files are trusted, and
// the candidates of a search hold every row that can match.
#include "tools/ffsearch/RowIndex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

    // Build writes an index of `sources` (data source name to rows) stamped with `files`, the data
    // sources taken in turn by `threads` threads, each recording through a recorder of its own.
    bool Build(const std::vector<std::pair<std::string, std::vector<Cells>>>& sources,
               const std::vector<std::string>& files = {}, const std::string& key = "key",
               unsigned long long maxBytes = 1ull << 30, std::size_t threads = 1) {
        SIndexedLibrary library;
        for (const auto& source : sources) library.dataSources.push_back({"T", source.first});
        library.clean = true;
        auto builder = CRowIndexBuilder::Start(m_path, key, StampFiles(files), library, maxBytes,
                                               [](const std::string& column) { return column != "PlaceInfo"; },
                                               sources.size(), threads);
        if (!builder) return false;
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> recording;
        for (std::size_t t = 0; t < threads; ++t)
            recording.emplace_back([&] {
                CRowRecorder& recorder = builder->NewRecorder();
                for (std::size_t at; (at = next++) < sources.size();) {
                    const auto& [name, rows] = sources[at];
                    recorder.BeginSource(Configuration(name), at);
                    for (const Cells& cells : rows) recorder.AddRow(Row(cells));
                    recorder.EndSource({"found-" + name});
                }
            });
        for (std::thread& thread : recording) thread.join();
        return builder->Commit();
    }

    // Configuration gives a configuration of the data source `name` that tells it from the others.
    static SSourceConfiguration Configuration(const std::string& name) {
        SSourceConfiguration configuration;
        configuration.type = "T";
        configuration.name = name;
        configuration.loadedColumns = {"Name", name + " key", "Package"};
        configuration.loaded = {"Name", name + " key", "Package"};
        configuration.listColumns = {"Symbol"};
        configuration.configured = {"Name", name + " key", "Package", "Unloaded"};
        return configuration;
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

// Each source's rows in order, its columns and configuration, and the library's data sources, with the
// sources recorded one after another on one thread or at once on several.
TEST_F(RowIndexTest, GivesBackEveryRowInOrderWithItsColumns) {
    std::vector<Cells> rows;
    for (int i = 0; i < 1500; ++i)  // several batches, spread over the shards
        rows.push_back({{"Name", "part " + std::to_string(i)}, {"Package", i % 2 ? "0603" : "0402"},
                        {"PlaceInfo", "DSName=Big"}, {"Wide", std::string(100 + i % 7, 'w')}});
    rows.push_back({{"Only", "a column of its own"}});
    rows.push_back({{"Name", ""}});
    std::vector<std::pair<std::string, std::vector<Cells>>> sources = {{"Small", {{{"Name", "x"}}}}, {"Big", rows}, {"Empty", {}}};
    for (int i = 0; i < 6; ++i) sources.push_back({"More" + std::to_string(i), {rows.begin() + i * 200, rows.begin() + i * 250}});
    for (const std::size_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ASSERT_TRUE(Build(sources, {}, "key", 1ull << 30, threads));
        const auto index = CRowIndex::Open(m_path, "key");
        ASSERT_TRUE(index);
        for (const auto& [name, expected] : sources) {
            EXPECT_EQ(Read(*index, name), expected) << name;
            const SIndexedSource* source = index->Find("T", name);
            ASSERT_NE(source, nullptr);
            const SSourceConfiguration configuration = Configuration(name);
            EXPECT_EQ(source->rows, expected.size());
            EXPECT_EQ(source->found, SearchPlugin::CNameSet({"found-" + name}));
            EXPECT_EQ(source->loadedColumns, configuration.loadedColumns);
            EXPECT_EQ(source->loaded, configuration.loaded);
            EXPECT_EQ(source->listColumns, configuration.listColumns);
            EXPECT_EQ(source->configured, configuration.configured);
        }
        EXPECT_EQ(index->Find("T", "Big")->columns.find({"PlaceInfo", 0})->second, 2);
        EXPECT_EQ(index->Find("T", "Missing"), nullptr);
        EXPECT_EQ(index->Find("U", "Big"), nullptr);
        ASSERT_EQ(index->Library().dataSources.size(), sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(index->Library().dataSources[i].name, sources[i].first);
        EXPECT_TRUE(index->Library().clean);
    }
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
    // Abandoned, or lacking a data source that was searched.
    for (const bool abandoned : {true, false}) {
        auto builder = CRowIndexBuilder::Start(m_path, "key", {}, {}, 1 << 30, [](const std::string&) { return true; },
                                               abandoned ? 1 : 2);
        ASSERT_TRUE(builder);
        CRowRecorder& recorder = builder->NewRecorder();
        recorder.BeginSource(Configuration("S"), 0);
        recorder.AddRow(Row({{"A", "a"}}));
        recorder.EndSource({});
        if (abandoned) recorder.Abandon();
        EXPECT_FALSE(builder->Commit());
    }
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
