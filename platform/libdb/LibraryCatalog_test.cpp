// The catalog of a central library: the records that the library database classes, the providers
// and check all read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/libdb/LibraryFormat.h>

namespace {

using ffstest::LibPartition;
using ffstest::LibraryFixture;

class LibraryCatalogTest : public ::testing::Test {
protected:
    // Catalog loads `file` on m_server and gives its catalog (null when it does not load).
    std::shared_ptr<const ILibraryCatalog> Catalog(const std::string& file) {
        if (m_server.Init() != 0 || m_server.Load(file.c_str(), 1) != 0) return nullptr;
        return GetLibraryCatalog(m_server);
    }

    // Names gives the listed names of the partitions that `scheme` lists of `kind`.
    static std::vector<std::string> Names(const ILibraryCatalog& catalog, const SLibraryScheme& scheme,
                                          int kind) {
        std::vector<std::string> names;
        for (const SLibraryPartition* partition : LibraryCatalog::Listed(catalog, scheme, kind))
            names.push_back(partition->listedName);
        return names;
    }

    ffstest::TempDir m_dir;
    LibraryFixture m_library;
    CLibServer m_server{nullptr};
};

TEST_F(LibraryCatalogTest, GivesSchemesAndPartitionsAsRecords) {
    LibPartition caps;
    caps.name = "Caps";
    caps.listedAs = "lib/Caps.pdb";
    caps.file = "db/caps.pdb";
    m_library.AddScheme("Main", true)
        .AddPartsPartition("Main", "Resistors")
        .AddSymbolPartition("Main", "Logic", "symbols\\Logic")
        .AddPartition("Main", caps)
        .AddPartsPartition("Spare", "Resistors");
    const auto catalog = Catalog(m_library.Write(m_dir.Path()));
    ASSERT_NE(catalog, nullptr);

    ASSERT_EQ(catalog->Schemes().size(), 2u);
    const SLibraryScheme& main = catalog->Schemes()[0];
    EXPECT_EQ(main.name, "Main");
    EXPECT_TRUE(main.isDefault);
    EXPECT_FALSE(catalog->Schemes()[1].isDefault);
    EXPECT_EQ(LibraryCatalog::DefaultScheme(*catalog), &main);
    EXPECT_EQ(LibraryCatalog::FindScheme(*catalog, "SPARE"), &catalog->Schemes()[1]);
    EXPECT_EQ(LibraryCatalog::FindScheme(*catalog, "Spare "), nullptr);

    EXPECT_EQ(Names(*catalog, main, LibraryFormat::kPartsPartition),
              (std::vector<std::string>{"Resistors.pdb", "lib/Caps.pdb"}));
    EXPECT_EQ(Names(*catalog, main, LibraryFormat::kSymbolPartition),
              std::vector<std::string>{"symbols\\Logic"});
    EXPECT_TRUE(Names(*catalog, main, 3).empty());

    const SLibraryPartition* found = LibraryCatalog::FindPartsPartition(*catalog, "caps");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isParts);
    EXPECT_EQ(found->storedFile, "db/caps.pdb");
    EXPECT_EQ(found->file, m_dir.File("db/caps.pdb"));
    EXPECT_EQ(found->schemes, std::vector<std::size_t>{0});
    // Two partitions named alike, one a scheme each: the name finds the first by id.
    EXPECT_EQ(LibraryCatalog::FindPartsPartition(*catalog, "Resistors")->schemes,
              std::vector<std::size_t>{0});
    EXPECT_EQ(LibraryCatalog::FindPartsPartition(*catalog, "Logic"), nullptr);  // a symbol partition

    // The catalog is shared: it outlives the server's library.
    m_server.Load(m_dir.File("missing.db").c_str(), 1);
    EXPECT_EQ(GetLibraryCatalog(m_server), nullptr);
    EXPECT_EQ(catalog->Partitions().size(), 4u);
}

// What the providers never show is still in the records, for check to name: an entry that names no
// partition, a partition of a kind the system does not know, a second default scheme.
TEST_F(LibraryCatalogTest, KeepsWhatNoProviderShows) {
    m_library.AddScheme("Main", true).AddPartsPartition("Main", "Resistors");
    ffstest::MakeSqliteFile(
        m_dir.File("odd.db"),
        m_library.LibrarySql() +
            "INSERT INTO lib_schemes VALUES(5, 'Other', 1);"
            "INSERT INTO lib_partitions VALUES(40, 'Odd', 5, 'Odd', NULL);"
            "INSERT INTO lib_partitions VALUES(41, 'Text', '13', 'Text', NULL);"
            "INSERT INTO lib_scheme_partitions VALUES(1, 50, 40), (1, 51, 99), (1, 52, 41);");
    const auto catalog = Catalog(m_dir.File("odd.db"));
    ASSERT_NE(catalog, nullptr);
    const SLibraryScheme& main = catalog->Schemes()[0];
    ASSERT_EQ(main.entries.size(), 4u);
    EXPECT_EQ(main.entries[2], SLibraryScheme::kMissing);
    EXPECT_EQ(main.missingIds, std::vector<std::string>{"99"});
    const SLibraryPartition& odd = catalog->Partitions()[main.entries[1]];
    EXPECT_FALSE(odd.isParts || odd.isSymbols);
    EXPECT_EQ(odd.kindText, "5");
    // The type column's affinity makes '13' the symbol kind, as the listing query compares it.
    EXPECT_TRUE(catalog->Partitions()[main.entries[3]].isSymbols);
    EXPECT_EQ(Names(*catalog, main, LibraryFormat::kSymbolPartition), std::vector<std::string>{"Text"});
    EXPECT_TRUE(catalog->Schemes()[1].isDefault);
}

}  // namespace
