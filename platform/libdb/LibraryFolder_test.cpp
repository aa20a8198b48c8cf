#include <gtest/gtest.h>

#include <string>

#include "testsupport/TempDir.h"
#include <ffsearch/host/libdb/LibraryFolder.h>

namespace {

// A descriptor's folder is the one that its library_folder line names, relative to the descriptor,
// or else the descriptor's own; a URI has none.
TEST(LibraryFolderTest, DescriptorsNameTheirFolderAndUrisHaveNone) {
    ffstest::TempDir dir;
    const struct {
        const char* lines;  // after [postgresql]
        std::string expected;
    } cases[] = {
        {"dbname = central\n", dir.File("team")},
        {"library_folder = /srv/central\n", "/srv/central"},
        {"library_folder = ../shared\n", dir.File("team/../shared")},
        {"library_folder = .\n", dir.File("team/.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string descriptor =
            dir.Write("team/central.pglib", std::string("[postgresql]\n") + c.lines);
        std::string folder;
        ASSERT_TRUE(GetLibraryFolder(descriptor, &folder));
        EXPECT_EQ(folder, c.expected);
    }
    std::string folder = "unchanged";
    EXPECT_FALSE(GetLibraryFolder("postgresql://db.example/central", &folder));
    EXPECT_FALSE(GetLibraryFolder(dir.Write("bad.pglib", "[postgresql]\nhots = db\n"), &folder));
    EXPECT_EQ(folder, "unchanged");
}

}  // namespace
