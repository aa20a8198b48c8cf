#include "platform/pg/ServerLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/TempDir.h"

namespace ffsplatform {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

TEST(ServerLocationTest, ReadsUrisAndDescriptors) {
    ffstest::TempDir dir;
    struct Case {
        std::string text;  // a URI, or the bytes of a descriptor file when it does not start with postgres
        Parameters expected;
    } const cases[] = {
        {"postgresql://db.example:6543/central?sslmode=verify-full",
         {{"host", "db.example"}, {"port", "6543"}, {"dbname", "central"}, {"sslmode", "verify-full"}}},
        {"postgres:///central?service=team", {{"dbname", "central"}, {"service", "team"}}},
        {"# the team's library\n\n[postgresql]\nhost = db.example\r\n  dbname=central  \n# sslmode = disable\n",
         {{"host", "db.example"}, {"dbname", "central"}}},
        {"[postgresql]\nservice = team library\n", {{"service", "team library"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool uri = c.text.rfind("postgres", 0) == 0;
        const std::string text = uri ? c.text : dir.Write("library.pgl", c.text);
        EXPECT_TRUE(IsServerLocation(text));
        ServerLocation location;
        std::string error;
        ASSERT_TRUE(ReadServerLocation(text, &location, &error)) << error;
        Parameters got = location.parameters;
        Parameters want = c.expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// The folder of the library's symbol partitions is the system's own keyword: libpq never sees it.
TEST(ServerLocationTest, LibraryFolderIsNoConnectionKeyword) {
    ffstest::TempDir dir;
    const std::string text =
        dir.Write("library.pgl", "[postgresql]\nlibrary_folder = ../shared lib\ndbname = central\n");
    ServerLocation location;
    std::string error;
    ASSERT_TRUE(ReadServerLocation(text, &location, &error)) << error;
    EXPECT_EQ(location.libraryFolder, "../shared lib");
    EXPECT_EQ(location.parameters, (Parameters{{"dbname", "central"}}));
    ASSERT_TRUE(ReadServerLocation("postgresql:///central", &location, &error)) << error;
    EXPECT_EQ(location.libraryFolder, "");
}

TEST(ServerLocationTest, RefusesPasswordsAndMalformedDescriptorsWithoutEchoingSecrets) {
    ffstest::TempDir dir;
    struct Case {
        std::string text;
        std::string reason;  // a part of the message
    } const cases[] = {
        {"postgresql://alice:s3cret-pw@db.example/central", "password"},
        {"postgresql://db.example/central?password=s3cret-pw", "password"},
        {"[postgresql]\nhost = db\npassword = s3cret-pw\n", ":3: a library location may not hold a password"},
        {"[postgresql]\nhots = db\n", ":2: unknown connection keyword 'hots'"},
        {"[postgresql]\nhost\n", ":2: expected 'keyword = value'"},
        {"[postgresql]\nhost = a\nhost = b\n", ":3: connection keyword 'host' is given twice"},
        {"[postgresql]\nlibrary_folder = a\nlibrary_folder = b\n",
         ":3: keyword 'library_folder' is given twice"},
        {"[postgresql]\nlibrary_folder =\n", ":2: keyword 'library_folder' needs a folder"},
        {"postgresql://db.example/central?library_folder=/srv", "library_folder"},
        {"[server]\nhost = db\n", "is not a library descriptor"},
        {"postgresql://db.example:notaport/x?x=%zz", ""},
        {"[postgresql]\n# " + std::string(70 * 1024, 'x') + "\n", "larger than a library descriptor may be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const std::string text = c.text.rfind("postgres", 0) == 0 ? c.text : dir.Write("library.pgl", c.text);
        ServerLocation location;
        std::string error;
        EXPECT_FALSE(ReadServerLocation(text, &location, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
    }
}

TEST(ServerLocationTest, LibraryFilesAreNotServerLocations) {
    ffstest::TempDir dir;
    EXPECT_FALSE(IsServerLocation(dir.Write("Lib.clb", std::string("SQLite format 3\0", 16) + std::string(4096, 'x'))));
    EXPECT_FALSE(IsServerLocation(dir.Write("empty.clb", "")));
    EXPECT_FALSE(IsServerLocation(dir.File("missing.clb")));
    EXPECT_FALSE(IsServerLocation("Central.clb"));
    // A FIFO is not waited on.
    const std::string fifo = dir.File("fifo.clb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IsServerLocation(fifo));
}

}  // namespace
}  // namespace ffsplatform
