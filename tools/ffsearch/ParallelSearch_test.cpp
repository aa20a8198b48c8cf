/*
 * Checks that a search spread over several workers writes the same text as the search run through
 * one data source after another. A fixture writes a library of parts and symbol partitions into a
 * temporary folder for each test. Two tests go through RunApp with command line arguments, one
 * keeping the index out and one filling it and then reading from it. The third calls
 * SearchInParallel itself, because it needs to choose the memory bound that sends rows to disk.
 */
#include "tools/ffsearch/ParallelSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include "tools/ffsearch/App.h"
#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/OutputFormats.h"
#include <ffsearch/host/PerfCounter.h>

namespace ffsearch {
namespace {

// A library of many small data sources of both kinds, whose rows differ in their columns and values.
class ParallelSearchConcurrencyTest : public ::testing::Test {
protected:
    // Parts partitions get 60 to 123 rows and symbol partitions 30 to 75, 1440 in all. None fills
    // a worker's batch of 256 rows, so rows are handed over at a block's end or earlier from
    // WantsRows.
    void SetUp() override {
        static const char* const kValues[] = {"10k", "4k7", "100", "2R2", "1M", "", "47n", "10K"};
        ffstest::LibraryFixture fixture;
        fixture.AddScheme("Main", true);
        for (int p = 0; p < 10; ++p) {
            const std::string partition = "P" + std::to_string(p);
            fixture.AddPartsPartition("Main", partition);
            for (int i = 0; i < 60 + 7 * p; ++i) {
                ffstest::LibPartData data;
                data.label = "part label " + std::to_string(i % 13);
                data.description = (i % 3 == 0 ? "resistor " : "capacitor ") + std::to_string(i);
                // The shift by p gives a row number different values in neighbouring partitions:
                // row 0 has 10k in P0 and 4k7 in P1, while row 5 of P0 has the empty value.
                std::vector<ffstest::LibProperty> properties = {{"Value", kValues[(i + p) % 8], 0}};
                // Only P0, P3, P6 and P9 get an extra column, each under its own name, so the
                // columns found depend on the data sources searched.
                if (p % 3 == 0)
                    properties.push_back({"Extra" + std::to_string(p), "x" + std::to_string(i), 0});
                data.properties = properties;
                fixture.AddPart(partition, partition + "-" + std::to_string(i), data);
            }
        }
        for (int s = 0; s < 10; ++s) {
            const std::string partition = "S" + std::to_string(s);
            fixture.AddSymbolPartition("Main", partition);
            for (int i = 0; i < 30 + 5 * s; ++i) {
                std::string text =
                    "V 54\nK 1 x\nU 0 0 10 0 3 0 Description=symbol resistor " + std::to_string(i) + "\n";
                // Symbols of odd partitions lack Value altogether, whereas symbol 5 of an even one
                // has it with empty text.
                if (s % 2 == 0) text += "U 0 0 10 0 3 0 Value=" + std::string(kValues[i % 8]) + "\n";
                m_temp.Write("lib/SymbolLibs/" + partition + "/sym/s" + std::to_string(i) + ".1", text);
            }
        }
        m_library = fixture.Write(m_temp.File("lib"), "Lib.clb");
        ffstest::MakeSqliteFile(m_temp.File("lib/search.db"),
                                "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);");
    }

    struct SRun {
        int status = 0;
        std::string out, err;
    };
    // The first argument must be the subcommand, since the common options go in right after it.
    // The vector is taken by value, so callers can go on editing theirs by position.
    SRun Run(std::vector<std::string> args) const {
        // The index would answer every run alike; the runs compare the paths of the providers.
        args.insert(args.begin() + 1, {"-l", m_library, "--no-progress", "--no-index"});
        std::ostringstream out, err;
        SRun run;
        run.status = RunApp(args, out, err, STerminal());
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    ffstest::TempDir m_temp;
    std::string m_library;
};

TEST_F(ParallelSearchConcurrencyTest, WorkersWriteWhatOneSearchAfterAnotherWrites) {
    // A limit of 150 exceeds the largest partition's 123 rows, so it has to be counted across
    // blocks. With -m 4 and a limit of 30, at least eight blocks must contribute.
    const std::vector<std::vector<std::string>> cases = {
        {"resistor"},
        {"-a", "resistor"},
        {"--sort", "Value", "r"},
        {"--sort", "-Value", "-m", "4", "--limit", "30", "r"},
        {"--sort", "relevance", "resistor"},
        {"-m", "3", "capacitor"},
        {"--limit", "37", "r"},
        {"--limit", "150", "-a", "x"},
        {"-m", "500", "--limit", "500", "-a", "--show-match", "o"},
        {"--show-match", "-o", "Description", "x"},
        {"Value:>=4.7k"},
        {"nothing like it"},
    };
    for (const char* format : {"table", "csv", "json", "jsonl"}) {
        for (const auto& query : cases) {
            std::vector<std::string> args = {"search", "-f", format};
            args.insert(args.end(), query.begin(), query.end());
            std::string shown;
            for (const std::string& arg : args) shown += arg + " ";
            SCOPED_TRACE(shown);
            // The job count goes in just before the query, which keeps its place at the end. For a
            // query of three arguments the eight are search, -f, the format, -j, 1 and the query,
            // so the index below is 8 - 3 - 1 = 4, the count itself.
            args.insert(args.end() - static_cast<long>(query.size()), {"-j", "1"});
            const SRun one = Run(args);
            for (const char* jobs : {"2", "8"}) {
                args[args.size() - query.size() - 1] = jobs;
                const SRun many = Run(args);
                EXPECT_EQ(many.status, one.status) << jobs;
                EXPECT_EQ(many.out, one.out) << jobs;
                EXPECT_EQ(many.err, one.err) << jobs;
            }
            // Equal outputs would prove nothing if both were empty, so every query meant to match
            // must write something.
            if (query.back() != "nothing like it") {
                EXPECT_NE(one.out.size(), 0u);
            }
        }
    }
    // The cases find rows in many data sources, and the limits cut them.
    EXPECT_EQ(Run({"search", "-f", "csv", "--no-header", "-j", "8", "resistor"}).out.size(),
              Run({"search", "-f", "csv", "--no-header", "-j", "1", "resistor"}).out.size());
    const SRun limited = Run({"search", "-f", "jsonl", "-j", "8", "--limit", "37", "r"});
    // JSON Lines puts each row on its own line, so counting newlines counts rows.
    EXPECT_EQ(std::count(limited.out.begin(), limited.out.end(), '\n'), 37);
}

// The workers record the index as they search; the next searches, answered by it, write what one
// search after another writes without it.
TEST_F(ParallelSearchConcurrencyTest, WorkersRecordAnIndexThatAnswersAlike) {
    const char* const before = std::getenv("XDG_CACHE_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells an unset variable from an empty one.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("XDG_CACHE_HOME", m_temp.File("cache").c_str(), 1);
    const auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"search", "-l", m_library, "--no-progress"};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out, err;
        SRun result;
        SearchPlugin::PerfCounter::Reset();  // --timings tells of this run alone
        result.status = RunApp(all, out, err, STerminal());
        result.out = out.str();
        result.err = err.str();
        return result;
    };
    // The recording search asks for x, and these ask for other rows, such as resistors without an
    // x. They come out right only if the index kept more than the first search's matches.
    const std::vector<std::vector<std::string>> searches = {
        {"-f", "jsonl", "-a"}, {"resistor"}, {"-f", "csv", "--sort", "Value", "r"}, {"Value:>=4.7k"}};
    const SRun first = run({"-j", "8", "--timings", "-f", "jsonl", "-a", "x"});
    EXPECT_NE(first.err.find("GetNext"), std::string::npos) << first.err;
    for (const auto& search : searches) {
        SCOPED_TRACE(::testing::PrintToString(search));
        std::vector<std::string> indexed = {"-j", "8", "--timings"}, plain = {"-j", "1", "--no-index"};
        indexed.insert(indexed.end(), search.begin(), search.end());
        plain.insert(plain.end(), search.begin(), search.end());
        const SRun answered = run(indexed), expected = run(plain);
        // The first run showed that GetNext appears in the timings when providers are read, so its
        // absence here shows that the index answered. The error text is not compared, because only
        // one of the two runs asks for timings.
        EXPECT_EQ(answered.err.find("GetNext"), std::string::npos) << answered.err;
        EXPECT_EQ(answered.out, expected.out);
        EXPECT_EQ(answered.status, expected.status);
    }
    before != nullptr ? ::setenv("XDG_CACHE_HOME", kept.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
}

// With room for no rows in memory, the rows of every data source before its turn wait in a
// temporary file, and in its turn its worker waits for each batch to be written; the rows still all
// come, in order, with their place information.
TEST_F(ParallelSearchConcurrencyTest, RowsBeyondTheBoundWaitOnDiskForTheirDataSourcesTurn) {
    SOptions options;
    options.library = m_library;
    // Zero selects the serial reference run and is not a bound; the parallel runs pass 1, which
    // any single row exceeds.
    const auto write = [&](std::size_t heldBytes, const SRowOrder& order) {
        std::string error;
        const auto library = CCentralLibrary::OpenCurrent(options, error);
        EXPECT_TRUE(library) << error;
        // The lambda returns a value, so a fatal assertion cannot be used in it; it returns early
        // instead.
        if (!library) return std::string();
        std::vector<SSearchPlan> plans;
        SColumnChoice all;
        all.all = true;
        for (const auto& dataSource : library->DataSources()) plans.push_back(PlanSearch(*dataSource, all));
        std::ostringstream out, nowhere;
        // JSON shows every cell and the place information.
        const auto formatted = MakeResultWriter(EFormat::JsonLines, out, STableLayout(), {});
        const CTextMatcher matcher({}, false);
        COrderedWriter writer(*formatted, order, &matcher);
        CProgressLine progress(nowhere, false);
        // Workers call this through a reference to the local library, which is sound because
        // SearchInParallel joins them before it returns or throws.
        const auto make = [&](const std::string& type) { return library->MakeProvider(type); };
        if (heldBytes == 0) {
            CSearchProgress serial(progress, plans.size());
            for (const SSearchPlan& plan : plans)
                if (writer.WantsRows()) SearchDataSource(plan, matcher, false, writer, serial);
        } else {
            SearchInParallel(plans, matcher, false, writer, progress, 6, make, heldBytes);
        }
        // SearchInParallel ends each block but leaves Finish to its caller, so both paths need it
        // before the text is read.
        writer.Finish();
        return out.str();
    };
    SRowOrder limited;
    // With a limit, a worker that has matched a row and asks WantsRows hands it over and waits for
    // its turn. A block can then have its first rows on disk and the rest in memory, and they must
    // be joined in that order.
    limited.limit = 500;
    for (const SRowOrder& order : {SRowOrder(), limited}) {
        const std::string expected = write(0, order);
        // More than 400 rows cannot come from three partitions, which hold at most 369, so several
        // turns are exercised.
        EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 400);
        EXPECT_EQ(write(1, order), expected);
        // Without a temporary file, the workers wait for their turn.
        const char* const before = std::getenv("TMPDIR");
        const std::string kept = before != nullptr ? before : "";
        ::setenv("TMPDIR", m_temp.File("no such folder").c_str(), 1);
        // Hand accepts a batch of any size while the relay holds nothing; otherwise a bound of 1
        // byte would block the worker for good.
        EXPECT_EQ(write(1, order), expected);
        before != nullptr ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace ffsearch
