/*
 * Tests the property service against library files written by a fixture. Most tests go through
 * Ask, which creates an instance, asks for one property, copies its answers and gives both objects
 * back. The others handle the pointers themselves to check unknown names and ownership. Unusable
 * files must act like an empty library, so their answers are compared with kUnknown. The service
 * reads the file in its constructor, so each library is written before its service is made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>

namespace {

using Orrin::LibraryPropertyService;

// Answers is everything the service says about one property.
struct Answers {
    std::string text;
    // An int rather than a byte, so that -1 can mark an answer that was never given; the service
    // itself returns 0 to 255.
    int storageType;
    bool ignoreNotation;
    bool transferredFromPDB;

    bool operator==(const Answers& o) const {
        return text == o.text && storageType == o.storageType && ignoreNotation == o.ignoreNotation &&
               transferredFromPDB == o.transferredFromPDB;
    }
};

// Lets a failed EXPECT_EQ show the four answers in readable form.
std::ostream& operator<<(std::ostream& out, const Answers& a) {
    return out << "{\"" << a.text << "\", " << a.storageType << ", " << a.ignoreNotation << ", "
               << a.transferredFromPDB << "}";
}

// Equals the answers of a default Rules object; the text is empty because Ask starts with an empty
// string and GetText leaves it alone.
const Answers kUnknown{"", 0, false, false};

// Ask runs the whole round trip of one question through a fresh instance, as a caller does.
Answers Ask(Orrin::InterfaceFactory& service, const std::string& name) {
    Orrin::IInterface* instance = service.CreateInterface();
    auto* manager = dynamic_cast<ICommonPropertyManager*>(instance);
    EXPECT_NE(manager, nullptr);
    // This result equals no expected answer, so the calling test fails as well instead of crashing
    // on the null pointer.
    if (manager == nullptr) return {"<no manager>", -1, false, false};
    ICommonPropertyInfo* property = manager->GetProperty(name);
    EXPECT_NE(property, nullptr);
    Answers answers{"", -1, false, false};
    if (property != nullptr) {
        property->GetText(answers.text);
        answers.storageType = property->GetStorageType();
        answers.ignoreNotation = property->IgnoreNotation();
        answers.transferredFromPDB = property->IsTransferredFromPDB();
        // The property goes back before its manager, since releasing the manager destroys the
        // properties it still owns.
        manager->ReleaseProperty(property);
    }
    service.ReleaseInterface(instance);
    return answers;
}

class LibraryPropertyServiceTest : public ::testing::Test {
protected:
    // MakeLibrary writes a central library holding the rules added to m_library.
    std::string MakeLibrary() { return m_library.Write(m_dir.Path()); }

    ffstest::TempDir m_dir;
    ffstest::LibraryFixture m_library;
};

TEST_F(LibraryPropertyServiceTest, AnswersFromTheRulesTableIgnoringLetterCase) {
    m_library.AddScheme("Main", true)
        .AddPropertyRule("Part Number", 200, true, true)
        .AddPropertyRule("Description", 7, false, true)
        .AddPropertyRule("Value", 0, true, false)
        .AddPropertyRule("PART NUMBER", 1, false, false)  // a later row of a known name is ignored
        .AddPropertyRule("Odd 'Name'; --", 255, false, false)
        .AddPropertyRule("Too Big", 256, false, false)
        .AddPropertyRule("Negative", -1, false, false);
    LibraryPropertyService service(MakeLibrary());

    struct Case {
        const char* name;
        Answers expected;
    };
    // 200 and 255 fit in one byte and come back unchanged, while 256 and -1 read as 0. A prefix
    // such as "Part" or a trailing space makes a different name; only letter case is ignored.
    const Case cases[] = {
        {"Part Number", {"Part Number", 200, true, true}},
        {"part number", {"Part Number", 200, true, true}},
        {"DESCRIPTION", {"Description", 7, false, true}},
        {"Value", {"Value", 0, true, false}},
        {"Odd 'Name'; --", {"Odd 'Name'; --", 255, false, false}},
        {"Too Big", {"Too Big", 0, false, false}},
        {"Negative", {"Negative", 0, false, false}},
        {"Part", kUnknown},
        {"Part Number ", kUnknown},
        {"", kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(service, c.name), c.expected);
    }
}

TEST_F(LibraryPropertyServiceTest, UnknownPropertyWritesNoText) {
    m_library.AddScheme("Main", true).AddPropertyRule("Value");
    LibraryPropertyService service(MakeLibrary());
    auto* manager = dynamic_cast<ICommonPropertyManager*>(service.CreateInterface());
    ASSERT_NE(manager, nullptr);
    ICommonPropertyInfo* property = manager->GetProperty("Unknown");
    ASSERT_NE(property, nullptr);
    // A marker text, since an empty string could not show whether GetText had written to it.
    std::string text = "kept";
    property->GetText(text);
    EXPECT_EQ(text, "kept");
    manager->ReleaseProperty(property);
    // Converts back to the IInterface pointer that CreateInterface returned, which is the key the
    // service looks for.
    service.ReleaseInterface(manager);
}

// Every kind of unusable library file gives a service that knows no property, never a failure.
TEST_F(LibraryPropertyServiceTest, UnusableLibraryFileGivesAServiceThatKnowsNothing) {
    // Enough rules for the table to span many pages, so damage in the middle of the file hits it.
    m_library.AddScheme("Main", true);
    // Each name has at least 50 characters, so 3000 of them give about 150,000 bytes of text, well
    // above the size asserted below.
    for (int i = 0; i < 3000; ++i)
        m_library.AddPropertyRule("Property " + std::to_string(i) + std::string(40, 'x'), 1, true, true);
    const std::string good = MakeLibrary();
    const std::string bytes = ffstest::ReadFile(good);
    ASSERT_GT(bytes.size(), 64u * 1024u);
    const std::string known = "Property 0" + std::string(40, 'x');
    // Shows that the undamaged file does know the property, so that the unknown answers below come
    // from the damage alone.
    LibraryPropertyService intact(good);
    ASSERT_EQ(Ask(intact, known).storageType, 1);

    // Damage the last quarter only: the first rules still read, then the table breaks off.
    std::string damaged = bytes;
    // Starts at three quarters of the size, rounded down to a multiple of 4096. With 200,000
    // bytes, 150,000 / 4096 gives 36, so the damage begins at byte 147,456.
    for (size_t i = bytes.size() * 3 / 4 / 4096 * 4096; i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(~damaged[i]);

    // A valid database without the rules table: opening works, but preparing the SELECT fails.
    ffstest::LibraryFixture withoutRules;
    withoutRules.AddScheme("Main", true).OmitPropertyRules();

    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", m_dir.File("missing.db")},
        {"empty path", ""},
        {"folder", m_dir.Path()},
        {"empty file", m_dir.Write("empty.db", "")},
        {"not SQLite", m_dir.Write("text.db", "central library, honestly\n")},
        {"truncated", m_dir.Write("truncated.db", bytes.substr(0, bytes.size() / 2))},
        {"end flipped", m_dir.Write("flipped.db", damaged)},
        {"no rules table", withoutRules.Write(m_dir.Path(), "norules.db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryPropertyService service(c.path);
        // The property asked for is the first rule written. A loader that kept the rows read
        // before the error would answer with storage type 1 here.
        EXPECT_EQ(Ask(service, known), kUnknown);
    }
}

TEST_F(LibraryPropertyServiceTest, OnlyItsOwnUnreleasedObjectsAreReleased) {
    m_library.AddScheme("Main", true).AddPropertyRule("Value", 5);
    LibraryPropertyService service(MakeLibrary());
    // A second service, so that there is a live instance pointer the first one never handed out.
    LibraryPropertyService other(MakeLibrary());

    Orrin::IInterface* instance = service.CreateInterface();
    auto* manager = dynamic_cast<ICommonPropertyManager*>(instance);
    ASSERT_NE(manager, nullptr);
    ICommonPropertyInfo* property = manager->GetProperty("Value");

    // Pointers the objects did not hand out are ignored; the real ones stay usable.
    manager->ReleaseProperty(nullptr);
    service.ReleaseInterface(nullptr);
    Orrin::IInterface* foreign = other.CreateInterface();
    service.ReleaseInterface(foreign);
    // The ignored releases must have left the property and its manager alive.
    EXPECT_EQ(property->GetStorageType(), 5);
    manager->ReleaseProperty(property);
    manager->ReleaseProperty(property);  // twice: ignored
    service.ReleaseInterface(instance);
    // The entry is gone after the first release, so the old pointer is only compared with the keys
    // and not followed.
    service.ReleaseInterface(instance);
    other.ReleaseInterface(foreign);

    // Objects never given back are freed with their factory (the sanitizer build sees leaks).
    auto* leftover = dynamic_cast<ICommonPropertyManager*>(service.CreateInterface());
    ASSERT_NE(leftover, nullptr);
    // The service owns the manager and the manager owns this property, so both are freed when the
    // service goes out of scope.
    leftover->GetProperty("Value");
}

TEST(LibraryPropertyServiceConcurrencyTest, ThreadsAskThroughTheirOwnInstances) {
    ffstest::TempDir dir;
    ffstest::LibraryFixture library;
    library.AddScheme("Main", true)
        .AddPropertyRule("Value", 9, true, false)
        .AddPropertyRule("Part Number", 1);
    // One service for all threads: they share its rules table and the locked map of instances.
    LibraryPropertyService service(library.Write(dir.Path()));

    constexpr int kThreads = 8;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Every call creates and releases its own instance, so threads constantly insert
                // into and erase from the service's map. The answer keeps the library's spelling
                // "Value" although "VALUE" was asked for.
                if (!(Ask(service, "VALUE") == Answers{"Value", 9, true, false})) ++wrong;
                // Mixing in an unknown name checks that no thread receives answers meant for
                // another question.
                if (!(Ask(service, "Missing") == kUnknown)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Read after the joins, so all 8 * 200 rounds have been counted.
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
