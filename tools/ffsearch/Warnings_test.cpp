/*
 * Drives the warning log through the real log function and compares the stream before Release,
 * after it and after destruction, once per value of the release flag.
 */
#include "tools/ffsearch/Warnings.h"

#include <gtest/gtest.h>

#include <sstream>

#include <ffsearch/host/search/Log.h>

namespace {

TEST(WarningLogTest, SymbolNamesFailureIsHeldAndNamesTheSearchDatabase) {
    const std::string failure =
        "ffsearch: warning: lib/search.db: the symbol names of parts cannot be read from "
        "the search database (no such table: T)\n";
    const struct {
        bool reported;
        std::string expected;
    } cases[] = {{false, failure}, {true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        // The stream is declared outside the inner block because the log borrows it and it is read
        // again after the log is gone.
        std::ostringstream err;
        {
            ffsearch::CWarningLog log(err, "lib/search.db");
            tools::doLog("SymbolNamesCacheBuilderSQL::Build no such table: T", tools::eLogError);
            tools::doLog("chatter", tools::eLogInfo);
            // Empty for two reasons: the error is held, and the info line is below error level.
            EXPECT_EQ(err.str(), "");
            log.Release(c.reported);
            EXPECT_EQ(err.str(), c.expected);
            // After the release every line goes out as it comes, filtered.
            tools::doLog("SymbolNamesCacheBuilderSQL::Build no such table: T", tools::eLogError);
            tools::doLog("other\x1b[1m", tools::eLogError);
        }
        // With false the failure appears twice, from Release and then directly; with true only the
        // later one appears.
        EXPECT_EQ(err.str(), c.expected + failure + "ffsearch: warning: other\xEF\xBF\xBD[1m\n");
    }
}

}  // namespace
