/*
 * Pins down the name rules of PartitionNames with tables of given and expected texts. The two Fix
 * functions edit a string in place, so their tests copy each case first and compare the copy
 * afterwards. CheckSearchSchemeName needs a library, so SchemeNameTest writes one to a temporary
 * folder and opens it with OpenLibrary, which must come before ExpectResolved runs a table against
 * the partition.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/rules/PartitionNames.h>

namespace {

using FreeFormSearch::Utils::CheckSearchSchemeName;
using FreeFormSearch::Utils::FixPartitionName;
using FreeFormSearch::Utils::FixPDBPartitionName;

struct NameCase {
    const char* given;
    const char* expected;
};

// Mixed separators in both orders show that the last one of either kind counts; a trailing
// separator leaves the empty name.
TEST(FixPartitionNameTest, KeepsTheTextAfterTheLastSeparator) {
    const NameCase cases[] = {
        {"C:\\Lib\\Parts\\Resistors.pdb", "Resistors.pdb"},
        {"lib/sub/Caps", "Caps"},
        {"a/b\\c", "c"},
        {"a\\b/c", "c"},
        {"lib/sub/", ""},
        {"\\", ""},
        {"/Caps", "Caps"},
        {"Resistors", "Resistors"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string name = c.given;
        FixPartitionName(name);
        EXPECT_EQ(name, c.expected);
    }
}

// The path goes first and the ending second: "lib.pdb/Caps" becomes "Caps", whose last four
// characters are not ".pdb". "pdb" is shorter than the four characters compared and stays whole.
TEST(FixPDBPartitionNameTest, StripsThePathAndOneDatabaseEnding) {
    const NameCase cases[] = {
        {"C:\\Lib\\Parts\\Resistors.pdb", "Resistors"},
        {"lib/Resistors.pdb", "Resistors"},
        {"Resistors.PDB", "Resistors"},
        {"Resistors.Pdb", "Resistors"},
        {"Resistors.pdb.pdb", "Resistors.pdb"},
        {".pdb", ""},
        {"lib/.pdb", ""},
        {"pdb", "pdb"},
        {"Resistors.pd", "Resistors.pd"},
        {"Resistors.pdbx", "Resistors.pdbx"},
        {"Resistorspdb", "Resistorspdb"},
        {"lib.pdb/Caps", "Caps"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string name = c.given;
        FixPDBPartitionName(name);
        EXPECT_EQ(name, c.expected);
    }
}

// SchemeNameTest opens a real central library, with or without a default scheme.
class SchemeNameTest : public ::testing::Test {
protected:
    void OpenLibrary(bool withDefault) {
        ffstest::LibraryFixture library;
        library.AddScheme("Standard", withDefault)
            .AddScheme("Other")
            .AddPartsPartition("Standard", "Resistors");
        m_server = std::make_unique<CLibServer>(nullptr);
        ASSERT_EQ(m_server->Init(), 0);
        ASSERT_EQ(m_server->Load(library.Write(m_dir.Path()).c_str(), 1), 0);
        m_partition = std::make_unique<CLibSchemePartition>(m_server.get());
    }

    void ExpectResolved(const std::vector<NameCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("scheme \"") + c.given + "\"");
            EXPECT_EQ(CheckSearchSchemeName(*m_partition, c.given), c.expected);
        }
    }

    // Members are destroyed in reverse order: the partition goes before the server it was made on,
    // and the folder with the library file goes last.
    ffstest::TempDir m_dir;
    std::unique_ptr<CLibServer> m_server;
    std::unique_ptr<CLibSchemePartition> m_partition;
};

// " (Default)" and "(Defaults)" have 10 characters against the placeholder's 9, so they count as
// ordinary names. "Unknown" shows that an ordinary name is returned without a lookup in the
// library.
TEST_F(SchemeNameTest, PlaceholderInAnyCaseAndEmptyNameGiveTheDefaultScheme) {
    OpenLibrary(true);
    ExpectResolved({
        {"(Default)", "Standard"},
        {"(default)", "Standard"},
        {"(DEFAULT)", "Standard"},
        {"", "Standard"},
        {" (Default)", " (Default)"},
        {"(Default) ", "(Default) "},
        {"(Defaults)", "(Defaults)"},
        {"Other", "Other"},
        {"Unknown", "Unknown"},
    });
}

// "(dEfAuLt)" comes back as "(Default)" because the result is the fixed placeholder, not the
// caller's spelling.
TEST_F(SchemeNameTest, WithoutADefaultSchemeThePlaceholderIsPassedOn) {
    OpenLibrary(false);
    ExpectResolved({
        {"(Default)", "(Default)"},
        {"(dEfAuLt)", "(Default)"},
        {"", "(Default)"},
        {" (Default)", " (Default)"},
        {"Default", "Default"},
        {"Standard", "Standard"},
        {"standard", "standard"},
        {"Other", "Other"},
        {"Unknown", "Unknown"},
    });
}

// After a failed Load the default name stays empty, which yields the placeholder; "Standard" is
// returned before the partition is asked.
TEST(SchemeNameUnopenedTest, ALibraryThatDidNotOpenGivesThePlaceholder) {
    ffstest::TempDir dir;
    CLibServer server(nullptr);
    ASSERT_EQ(server.Init(), 0);
    ASSERT_NE(server.Load(dir.File("missing.db").c_str(), 1), 0);
    CLibSchemePartition partition(&server);
    EXPECT_EQ(CheckSearchSchemeName(partition, ""), "(Default)");
    EXPECT_EQ(CheckSearchSchemeName(partition, "Standard"), "Standard");
}

}  // namespace
