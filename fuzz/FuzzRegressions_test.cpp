/*
 * Replays stored fuzz inputs as ordinary tests, one parameterised test per fuzz target. Each
 * parameter pairs a folder name with an entry function; the test collects the files of that folder
 * under the regression and seed roots and passes the bytes of each to the function. The entry
 * functions abort on a broken promise, so such a failure ends the whole test program and not just
 * one test.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "testsupport/TempDir.h"

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Files gives the regular files of `folder`, sorted; none when it does not exist.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> files;
    // With an error code the iterator reports problems without throwing: a missing folder skips
    // the loop, and a failed step ends it with the files found so far.
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (boost::filesystem::is_regular_file(it->status())) files.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the inputs run in the same order each time.
    std::sort(files.begin(), files.end());
    return files;
}

// Every input a fuzz target ever failed on is kept under fuzz/regressions/<target>/ and, with the
// seeds the build made, goes through the same entry function here.
class FuzzRegressionTest : public ::testing::TestWithParam<std::pair<const char*, Entry>> {};

// A target may lack a regression folder, since Files then gives an empty list, but the two folders
// together must supply at least one input.
TEST_P(FuzzRegressionTest, KeptInputsAndSeedsPass) {
    const std::string target = GetParam().first;
    int fed = 0;
    for (const std::string& folder :
         {std::string(FFS_FUZZ_REGRESSIONS) + "/" + target, std::string(FFS_FUZZ_SEEDS) + "/" + target}) {
        for (const std::string& file : Files(folder)) {
            SCOPED_TRACE(file);
            const std::string bytes = ffstest::ReadFile(file);
            EXPECT_EQ(GetParam().second(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      0);
            ++fed;
        }
    }
    // Without this check a wrong path would feed nothing and the test would still pass.
    EXPECT_GT(fed, 0) << "no seed for " << target;
}

// The first member of each pair serves as folder name and as test name suffix, so it must be
// unique and limited to letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest,
                         ::testing::Values(std::make_pair("symbol_file", &ffsfuzz::FuzzSymbolFile),
                                           std::make_pair("configuration_file",
                                                          &ffsfuzz::FuzzConfigurationFile),
                                           std::make_pair("place_info", &ffsfuzz::FuzzPlaceInfo),
                                           std::make_pair("multi_value", &ffsfuzz::FuzzMultiValue),
                                           std::make_pair("central_library", &ffsfuzz::FuzzCentralLibrary),
                                           std::make_pair("parts_database", &ffsfuzz::FuzzPartsDatabase),
                                           std::make_pair("search_database", &ffsfuzz::FuzzSearchDatabase)),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
