// Copies of whole libraries between library files and a PostgreSQL server of the test's own.
#include "tools/ffsearch/LibraryCopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/RunCommand.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/pg/PgCluster.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = boost::filesystem;

class LibraryCopyTest : public ::testing::Test {
protected:
    void SetUp() override { m_cluster.CreateDatabase("copy"); }

    // CopyDemo copies the demo library's files, symbol folders included, into `folder`.
    std::string CopyDemo(const std::string& folder) const {
        ffstest::CopyFolder(m_demo, m_temp.File(folder));
        return m_temp.File(folder + "/Demo.clb");
    }
    // Tool runs the program with `arguments` (shell words) and gives what it wrote to both streams;
    // `status` gets its exit status.
    static std::string Tool(const std::string& arguments, int* status = nullptr) {
        return ffstest::RunCommand(std::string(FFS_TOOL_PATH) + " " + arguments + " 2>&1", status);
    }
    // Search gives what `ffsearch search` prints of every row of the library, as JSON lines.
    static std::string Search(const std::string& library) {
        return Tool("search --no-progress -a --format jsonl -l '" + library + "'");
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

TEST_F(LibraryCopyTest, CopyCommandCopiesBothWaysAndNeverSaysAPassword) {
    int status = -1;
    EXPECT_EQ(Tool("copy '" + m_demo + "/Demo.clb' '" + m_cluster.Uri("copy") + "'", &status), "");
    EXPECT_EQ(status, 0);
    const std::string offline = m_temp.MakeDir("offline") + "/Demo.clb";
    EXPECT_EQ(Tool("copy --search-db '" + m_temp.File("offline/names.db") + "' '" + m_cluster.Uri("copy") + "' '" +
                       offline + "'",
                   &status),
              "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(m_temp.File("offline/names.db")));
    EXPECT_TRUE(fs::exists(m_temp.File("offline/Resistors.pdb")));

    const std::string refused =
        Tool("copy '" + m_demo + "/Demo.clb' 'postgresql://alice:s3cret-pw@localhost/central'", &status);
    EXPECT_EQ(status, 2);
    EXPECT_THAT(refused, HasSubstr("may not hold a password"));
    EXPECT_THAT(refused, Not(HasSubstr("s3cret-pw")));
    EXPECT_THAT(Tool("copy --scheme X a b", &status), HasSubstr("option --scheme does not apply to copy"));
    EXPECT_EQ(status, 2);
}

// Example gives the SQL of the example named `name` in docs/server.md.
std::string Example(const std::string& name) {
    const std::string text = ffstest::ReadFile(FFS_SERVER_DOC);
    const std::string marker = "<!-- example: " + name + " -->\n```sql\n";
    const auto start = text.find(marker);
    if (start == std::string::npos) return "no example " + name;
    const auto body = start + marker.size();
    return text.substr(body, text.find("```", body) - body);
}

TEST_F(LibraryCopyTest, RolesOfTheDocumentCopyAndRead) {
    m_cluster.CreateDatabase("central");
    m_cluster.Sql("postgres", "DROP ROLE IF EXISTS librarian; DROP ROLE IF EXISTS engineers;");
    m_cluster.Sql("central", Example("copy-role"));
    std::string error;
    ASSERT_TRUE(Copy(m_demo + "/Demo.clb", m_cluster.Uri("central", "librarian"), false, &error))
        << error;
    m_cluster.Sql("central", Example("read-role"));
    // A reader copies the library out: it reads every table, and can write none.
    const std::string reader = m_cluster.Uri("central", "engineers");
    EXPECT_TRUE(Copy(reader, m_temp.MakeDir("offline") + "/Demo.clb", false, &error)) << error;
    EXPECT_FALSE(Copy(m_demo + "/Demo.clb", reader, true, &error));
    EXPECT_THAT(error, HasSubstr("must be owner"));
}

TEST_F(LibraryCopyTest, CopiesGoBetweenFilesAndAServerOnly) {
    std::string error;
    EXPECT_FALSE(Copy(m_demo + "/Demo.clb", m_temp.File("x.clb"), false, &error));
    EXPECT_THAT(error, HasSubstr("from library files to a server or from a server to library files"));
    EXPECT_FALSE(Copy(m_temp.File("missing.clb"), m_cluster.Uri("copy"), false, &error));
    EXPECT_THAT(error, HasSubstr("missing.clb"));
}

}  // namespace

// `check` of the demo copied onto the server, read through a descriptor beside its symbol folders:
// clean as the files are, and each fault planted on the server is found, named by the location.
TEST_F(LibraryCopyTest, CheckFindsWhatIsWrongWithALibraryOnTheServer) {
    const std::string folder = fs::path(CopyDemo("served")).parent_path().string();
    const std::string descriptor = folder + "/Demo.library";
    {
        std::ofstream file(descriptor);
        file << "[postgresql]\n";
        for (const auto& [keyword, value] : m_cluster.Location("copy").parameters)
            file << keyword << " = " << value << "\n";
    }
    std::string error;
    ASSERT_TRUE(Copy(m_demo + "/Demo.clb", descriptor, false, &error)) << error;
    for (const char* file : {"Demo.clb", "search.db", "Capacitors.pdb", "ICs.pdb", "Resistors.pdb"})
        fs::remove(fs::path(folder) / file);
    int status = -1;
    const std::string clean = Tool("check -l '" + descriptor + "'", &status);
    EXPECT_EQ(status, 0) << clean;
    EXPECT_THAT(clean, HasSubstr(descriptor + ": 0 errors"));

    const struct {
        const char* sql;
        const char* finding;
    } faults[] = {
        {"INSERT INTO lib_scheme_partitions SELECT scheme_id, max(position) + 1, 9999 FROM lib_scheme_partitions "
         "GROUP BY scheme_id",
         "lists partition id 9999, which the library does not have"},
        {"DROP TABLE \"Resistors\".pdb_pins",
         "the parts database of partition 'Resistors', schema 'Resistors' on the server, is missing or lacks its "
         "tables"},
        {"INSERT INTO \"ICs\".pdb_parts (id, part_number, has_alternate_cells, has_gates, has_symbol_gates, "
         "has_pins, has_properties) SELECT max(id) + 1, 'RES-0603-10K', 0, 0, 0, 0, 0 FROM \"ICs\".pdb_parts",
         "part number 'RES-0603-10K' is repeated"},
        {"UPDATE lib_part_symbols SET symbol = 'NoSuchSymbol' WHERE part_number = 'RES-0603-10K'",
         "part 'RES-0603-10K' of partition 'Resistors' names the symbol 'NoSuchSymbol', which the search database "
         "does not know"},
    };
    for (const auto& fault : faults) {
        ASSERT_TRUE(Copy(m_demo + "/Demo.clb", descriptor, true, &error)) << error;
        m_cluster.Sql("copy", fault.sql);
        const std::string found = Tool("check -l '" + descriptor + "'", &status);
        EXPECT_EQ(status, 1) << fault.sql << "\n" << found;
        EXPECT_THAT(found, HasSubstr(descriptor + ": error: ")) << found;
        EXPECT_THAT(found, HasSubstr(fault.finding)) << found;
    }
}
