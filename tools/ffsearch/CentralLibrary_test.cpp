/*
 * Shows on a copy of the demo files that a library object notices when its file is replaced by a
 * rename, rewritten in place or removed, because IsCurrent compares the file's present identity
 * with the one taken at construction.
 */
#include "tools/ffsearch/CentralLibrary.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <boost/filesystem.hpp>

#include "testsupport/TempDir.h"

namespace ffsearch {
namespace {

TEST(CentralLibraryTest, TellsWhetherTheLibraryFileIsStillTheVersionItWasMadeFrom) {
    namespace fs = boost::filesystem;
    ffstest::TempDir temp;
    for (const char* file : {"Demo.clb", "search.db", "Resistors.pdb"})
        fs::copy_file(std::string(FFS_DEMO_DIR) + "/" + file, temp.File(file));
    SOptions options;
    options.library = temp.File("Demo.clb");
    const std::string bytes = ffstest::ReadFile(options.library);

    std::string error;
    auto library = CCentralLibrary::OpenCurrent(options, error);
    ASSERT_TRUE(library) << error;
    EXPECT_TRUE(library->IsCurrent());

    // Replaced by renaming another file over it, as an atomic update does: another inode.
    temp.Write("Demo.new", bytes);
    ASSERT_EQ(::rename(temp.File("Demo.new").c_str(), options.library.c_str()), 0);
    EXPECT_FALSE(library->IsCurrent());
    // The old object must go first: the property service is registered process-wide, and assigning
    // straight over it would have two objects alive at once.
    library.reset();
    library = CCentralLibrary::OpenCurrent(options, error);
    ASSERT_TRUE(library) << error;
    EXPECT_TRUE(library->IsCurrent());

    // Written again in place: another size.
    temp.Write("Demo.clb", bytes + std::string(4096, '\0'));
    EXPECT_FALSE(library->IsCurrent());
    fs::remove(options.library);
    // With the file gone there is no identity to compare, which counts as not current.
    EXPECT_FALSE(library->IsCurrent());
}

}  // namespace
}  // namespace ffsearch
