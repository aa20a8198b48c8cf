// Copies of whole libraries between library files and a PostgreSQL server of the test's own.
#include "tools/ffsearch/LibraryCopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <string>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/pg/PgCluster.h"

namespace {

using ::testing::HasSubstr;
namespace fs = boost::filesystem;

class LibraryCopyTest : public ::testing::Test {
protected:
    void SetUp() override { m_cluster.CreateDatabase("copy"); }

    // CopyDemo copies the demo library's files, symbol folders included, into `folder`.
    std::string CopyDemo(const std::string& folder) const {
        ffstest::CopyFolder(m_demo, m_temp.File(folder));
        return m_temp.File(folder + "/Demo.clb");
    }
    // Search gives what `ffsearch search` prints of every row of the library, as JSON lines.
    static std::string Search(const std::string& library) {
        const std::string command = std::string(FFS_TOOL_PATH) + " search --no-progress -a --format jsonl -l '" +
                                    library + "' 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
            ::pclose(pipe);
        }
        return out;
    }
    bool Copy(const std::string& from, const std::string& to, bool replace, std::string* error) const {
        ffsearch::LibraryCopyRequest request;
        request.from = from;
        request.to = to;
        request.replace = replace;
        return ffsearch::CopyLibrary(request, error);
    }

    ffstest::PgCluster& m_cluster = ffstest::PgCluster::Shared();
    ffstest::TempDir m_temp;
    const std::string m_demo = FFS_DEMO_DIR;
};

TEST_F(LibraryCopyTest, DemoRoundTripsThroughTheServerWithEveryRow) {
    const std::string server = m_cluster.Uri("copy");
    std::string error;
    ASSERT_TRUE(Copy(m_demo + "/Demo.clb", server, false, &error)) << error;
    // The snapshot lands in a folder that already holds the symbol folders, as a laptop's copy would.
    const std::string offline = CopyDemo("offline");
    for (const char* file : {"Demo.clb", "search.db", "Capacitors.pdb", "ICs.pdb", "Resistors.pdb"})
        fs::remove(fs::path(offline).parent_path() / file);
    ASSERT_TRUE(Copy(server, offline, false, &error)) << error;

    const std::string original = Search(CopyDemo("original"));
    EXPECT_THAT(original, HasSubstr("RES-0603-10K"));
    std::string copied = Search(offline);
    EXPECT_EQ(copied, original);
}

TEST_F(LibraryCopyTest, NonEmptyTargetsAreReplacedOnlyWhenAsked) {
    const std::string server = m_cluster.Uri("copy");
    std::string error;
    ASSERT_TRUE(Copy(m_demo + "/Demo.clb", server, false, &error)) << error;
    EXPECT_FALSE(Copy(m_demo + "/Demo.clb", server, false, &error));
    EXPECT_THAT(error, HasSubstr("database copy is not empty: give --replace"));
    EXPECT_TRUE(Copy(m_demo + "/Demo.clb", server, true, &error)) << error;

    const std::string offline = CopyDemo("offline");
    EXPECT_FALSE(Copy(server, offline, false, &error));
    EXPECT_THAT(error, HasSubstr("Demo.clb exists: give --replace"));
    EXPECT_TRUE(Copy(server, offline, true, &error)) << error;
}

TEST_F(LibraryCopyTest, AValueTheServerCannotHoldLeavesTheServerAsItWas) {
    const std::string library = CopyDemo("latin1");
    ffstest::MakeSqliteFile(fs::path(library).parent_path().string() + "/Resistors.pdb",
                            "UPDATE pdb_properties SET value = CAST(x'4f686d20b5' AS TEXT) "
                            "WHERE (part_number, position) = "
                            "(SELECT part_number, position FROM pdb_properties ORDER BY 1, 2 LIMIT 1)");
    std::string error;
    EXPECT_FALSE(Copy(library, m_cluster.Uri("copy"), false, &error));
    EXPECT_THAT(error, HasSubstr("Resistors.pdb: table pdb_properties, row 1, column value: the text is not UTF-8"));
    // The transaction was rolled back: a plain copy now finds the database empty.
    EXPECT_TRUE(Copy(m_demo + "/Demo.clb", m_cluster.Uri("copy"), false, &error)) << error;
}

TEST_F(LibraryCopyTest, CopiesGoBetweenFilesAndAServerOnly) {
    std::string error;
    EXPECT_FALSE(Copy(m_demo + "/Demo.clb", m_temp.File("x.clb"), false, &error));
    EXPECT_THAT(error, HasSubstr("from library files to a server or from a server to library files"));
    EXPECT_FALSE(Copy(m_temp.File("missing.clb"), m_cluster.Uri("copy"), false, &error));
    EXPECT_THAT(error, HasSubstr("missing.clb"));
}

}  // namespace
