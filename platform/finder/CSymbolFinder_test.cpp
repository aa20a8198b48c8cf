/*
 * Runs the symbol search on real directory trees built under a temporary directory. The tests
 * cover the byte order of the names, which kinds of directory entry count as symbols, what fails,
 * and that a search never keeps names from the one before. Most tests create entries below "sym"
 * through the fixture and compare the list with one written out in full.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <string>

#include "testsupport/TempDir.h"
#include <ffsearch/host/utils/CSymbolFinder.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SymbolFinderTest : public ::testing::Test {
protected:
    // Gives back the path of the new file, which a test can use as the target of a link.
    std::string WriteSymbol(const std::string& name) { return m_dir.Write("sym/" + name, "U x\n"); }

    void MakeSocket(const std::string& name) {
        const std::string path = m_dir.File("sym/" + name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its closing NUL must both fit, since the copy below takes size() + 1 bytes.
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Binding creates the directory entry, and closing the descriptor leaves it in place for
        // the search to meet.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    // A new finder for each call starts without names. The result of the search is dropped, so a
    // failure shows up here as an empty list.
    std::list<std::string> Search(const char* path) {
        CSymbolFinder finder;
        finder.SearchSymbols(path, false, false);
        return finder.GetSymbols();
    }

    ffstest::TempDir m_dir;
};

TEST_F(SymbolFinderTest, ListsRegularFilesInByteOrder) {
    // The two bytes of the accented letter are above 0x7F: compared as signed characters they
    // would come first instead of last.
    for (const char* name : {"b", "B", "a.sym", "a", ".hidden", "\xc3\xa9", "with space", "0"})
        WriteSymbol(name);
    EXPECT_THAT(Search(m_dir.Path().c_str()),
                ElementsAre(".hidden", "0", "B", "a", "a.sym", "b", "with space", "\xc3\xa9"));
}

TEST_F(SymbolFinderTest, ListsNamesThatShareLongBeginningsInByteOrder) {
    // The finder compares sixteen bytes as numbers before it looks at the rest. "resistor-0402-10"
    // is exactly sixteen bytes long, so "resistor-0402-10k" ties with it there and is placed by
    // its tail, while the fifteen-byte "resistor-0402-1" comes first through its zero padding.
    for (const char* name :
         {"symbol-b", "symbol-a\xc3\xa9", "symbol-", "symbol-ab", "symbol-a", "symbol-a.2", "symbol-a.10",
          "symbol-\xc3\xa9", "symbol-A", "resistor-0402-1A", "resistor-0402-10k", "resistor-0402-1\xc3\xa9",
          "resistor-0402-1", "resistor-0402-10\xc3\xa9", "resistor-0402-10"})
        WriteSymbol(name);
    EXPECT_THAT(Search(m_dir.Path().c_str()),
                ElementsAre("resistor-0402-1", "resistor-0402-10", "resistor-0402-10k",
                            "resistor-0402-10\xc3\xa9", "resistor-0402-1A", "resistor-0402-1\xc3\xa9",
                            "symbol-", "symbol-A", "symbol-a", "symbol-a.10", "symbol-a.2", "symbol-ab",
                            "symbol-a\xc3\xa9", "symbol-b", "symbol-\xc3\xa9"));
}

TEST_F(SymbolFinderTest, ListsOnlyWhatResolvesToARegularFile) {
    const std::string target = WriteSymbol("plain");
    m_dir.MakeDir("sym/directory");
    m_dir.MakeDir("elsewhere");
    ASSERT_EQ(::mkfifo(m_dir.File("sym/fifo").c_str(), 0644), 0);
    MakeSocket("socket");
    ASSERT_EQ(::symlink(target.c_str(), m_dir.File("sym/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.File("elsewhere").c_str(), m_dir.File("sym/link-to-dir").c_str()), 0);
    // The link is itself an entry of "sym", but following it fails, and that counts as not
    // regular.
    ASSERT_EQ(::symlink(m_dir.File("sym/missing").c_str(), m_dir.File("sym/dangling").c_str()), 0);
    // The two links point at each other, so resolving either one ends in an error rather than a
    // file.
    ASSERT_EQ(::symlink(m_dir.File("sym/loop-b").c_str(), m_dir.File("sym/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.File("sym/loop-a").c_str(), m_dir.File("sym/loop-b").c_str()), 0);

    EXPECT_THAT(Search(m_dir.Path().c_str()), ElementsAre("link-to-file", "plain"));
}

TEST_F(SymbolFinderTest, FindsNothingWithoutADirectory) {
    CSymbolFinder finder;
    EXPECT_THAT(finder.GetSymbols(), IsEmpty());
    // An empty path is no directory at all, never the root's "/sym".
    EXPECT_FALSE(finder.SearchSymbols("", false, false));
    EXPECT_THAT(finder.GetSymbols(), IsEmpty());
    EXPECT_FALSE(finder.SearchSymbols(nullptr, false, false));
    EXPECT_FALSE(finder.SearchSymbols(m_dir.File("absent").c_str(), false, false));
    // A directory without "sym", and a "sym" that is a file.
    EXPECT_FALSE(finder.SearchSymbols(m_dir.Path().c_str(), false, false));
    // Here the path to "sym" exists, but it cannot be opened as a directory.
    m_dir.Write("file-dir/sym", "not a directory");
    EXPECT_FALSE(finder.SearchSymbols(m_dir.File("file-dir").c_str(), false, false));
    EXPECT_THAT(finder.GetSymbols(), IsEmpty());

    m_dir.MakeDir("empty/sym");
    // An existing directory without symbols is a success with an empty list, unlike the failures
    // above.
    EXPECT_TRUE(finder.SearchSymbols(m_dir.File("empty").c_str(), false, false));
    EXPECT_THAT(finder.GetSymbols(), IsEmpty());
}

TEST_F(SymbolFinderTest, EachSearchReplacesTheList) {
    WriteSymbol("first");
    CSymbolFinder finder;
    ASSERT_TRUE(finder.SearchSymbols(m_dir.Path().c_str(), false, false));
    EXPECT_THAT(finder.GetSymbols(), ElementsAre("first"));

    ffstest::TempDir other;
    other.Write("sym/second", "");
    ASSERT_TRUE(finder.SearchSymbols(other.Path().c_str(), false, false));
    EXPECT_THAT(finder.GetSymbols(), ElementsAre("second"));
    // The list is cleared before the directory is opened, so a failed search leaves it empty
    // rather than still holding "second".
    EXPECT_FALSE(finder.SearchSymbols(m_dir.File("gone").c_str(), false, false));
    EXPECT_THAT(finder.GetSymbols(), IsEmpty());
}

}  // namespace
