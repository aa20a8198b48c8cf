/*
 * Tests reading part data through CLibPart from SQLite library files that the tests write
 * themselves. A fixture describes a small library, Load writes and opens it, and part objects then
 * query the server they were given. Beyond the values, the tests pin what failures leave
 * untouched, how a part follows its server from one library to another, and how long the shared
 * read snapshot blocks writers. Separate writer connections show the locks from outside, and
 * damaged copies show that reads fail rather than give wrong data.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/Arrays.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/FileWriter.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>

namespace {

using ffstest::FileWriter;
using ffstest::Items;
using ffstest::LibPartData;
using ffstest::LibraryFixture;
using ffstest::Untouched;

// SetUp only describes the library; the file is written by Load, so a test can add parts of its
// own first. R1 has all data, R2 none, and R3 empty texts with a zero timestamp.
class LibPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        LibPartData full;
        full.label = "R 10k";
        full.name = "Resistor";
        full.type = "RES";
        full.description = "Thick film, 0603";
        // A negative number shows that the sign survives and is not taken for a failure.
        full.timestamp = -5;
        full.cells = {"R0603", "R0805"};
        full.symbols = {"res", "res_alt"};
        full.models = {"spice_r"};
        full.reuseBlocks = {"Block1", "Block2"};
        m_library.AddScheme("Main", true)
            .AddPartsPartition("Main", "Resistors")
            .AddPart("Resistors", "R1", full);

        LibPartData bare;  // every datum absent, no lists
        m_library.AddPart("Resistors", "R2", bare);

        LibPartData empty;  // texts present but empty
        empty.label = empty.name = empty.type = empty.description = "";
        empty.timestamp = 0;
        m_library.AddPart("Resistors", "R3", empty);
    }

    // A failed assertion in here ends this function only, not the test that called it.
    void Load() {
        ASSERT_EQ(0, m_server.Init());
        m_file = m_library.Write(m_dir.Path());
        ASSERT_EQ(0, m_server.Load(m_file.c_str(), 1));
    }

    // Label gives the label of `part` as `reader` reads it, or "failed".
    static std::string Label(CLibPart& reader, const char* part) {
        CString label;
        return reader.GetLabel(&label, part) == 0 ? label.Str() : "failed";
    }

    // Members are destroyed in reverse order, so the server goes before the directory holding its
    // file. Part objects are locals of the tests and go earlier still, which they must, because
    // their destructor asks the server for its library.
    ffstest::TempDir m_dir;
    std::string m_file;
    LibraryFixture m_library;
    CLibServer m_server{nullptr};
};

TEST_F(LibPartTest, ReadsEveryDatumOfWorkingOrNamedPart) {
    Load();
    CLibPart part(&m_server, nullptr);
    CLibPart other(&m_server, nullptr);
    ASSERT_EQ(0, part.SetWorkingPartNumber("R1"));
    // This object has R3 selected while the loop asks it for R1, so an ignored part number would
    // show up as empty texts.
    ASSERT_EQ(0, other.SetWorkingPartNumber("R3"));

    // The same answers through the working part and through an explicit part number.
    for (const char* name : {static_cast<const char*>(nullptr), "R1"}) {
        SCOPED_TRACE(name ? name : "working part");
        CLibPart& reader = name ? other : part;
        CString text;
        EXPECT_EQ(0, reader.GetLabel(&text, name));
        EXPECT_EQ("R 10k", text.Str());
        EXPECT_EQ(0, reader.GetName(&text, name));
        EXPECT_EQ("Resistor", text.Str());
        EXPECT_EQ(0, reader.GetType(&text, name));
        EXPECT_EQ("RES", text.Str());
        EXPECT_EQ(0, reader.GetDesc(&text, name));
        EXPECT_EQ("Thick film, 0603", text.Str());
        int timestamp = 0;
        EXPECT_EQ(0, reader.GetTimestamp(&timestamp, name));
        EXPECT_EQ(-5, timestamp);
        EXPECT_NE(0, reader.HasCells(name));
        EXPECT_NE(0, reader.HasSymbols(name));
        EXPECT_NE(0, reader.HasModels(name));
        // The same array serves the four lists below, so each read must replace the earlier
        // contents instead of adding to them.
        CStringArray list = Untouched();
        EXPECT_EQ(0, reader.GetCellNames(&list, name));
        EXPECT_EQ((std::vector<std::string>{"R0603", "R0805"}), Items(list));
        EXPECT_EQ(0, reader.GetSymbolNames(&list, name));
        EXPECT_EQ((std::vector<std::string>{"res", "res_alt"}), Items(list));
        EXPECT_EQ(0, reader.GetModelNames(&list, name));
        EXPECT_EQ(std::vector<std::string>{"spice_r"}, Items(list));
        EXPECT_EQ(0, reader.GetRBsWhichReferencePart(list, name));
        EXPECT_EQ((std::vector<std::string>{"Block1", "Block2"}), Items(list));
    }
}

TEST_F(LibPartTest, AbsentDataFailAndLeaveOutputsWhileEmptyDataSucceed) {
    Load();
    CLibPart part(&m_server, nullptr);

    ASSERT_EQ(0, part.SetWorkingPartNumber("R2"));
    // These start values show whether a failed read wrote to its output.
    CString text("untouched");
    int timestamp = 42;
    EXPECT_NE(0, part.GetLabel(&text));
    EXPECT_NE(0, part.GetName(&text));
    EXPECT_NE(0, part.GetType(&text));
    EXPECT_NE(0, part.GetDesc(&text));
    EXPECT_NE(0, part.GetTimestamp(&timestamp));
    EXPECT_EQ("untouched", text.Str());
    EXPECT_EQ(42, timestamp);
    // Zero here means a known part with an empty list; an unknown part or a failed read gives zero
    // as well.
    EXPECT_EQ(0, part.HasCells());
    EXPECT_EQ(0, part.HasSymbols());
    EXPECT_EQ(0, part.HasModels());
    // A known part without items has empty lists.
    CStringArray list = Untouched();
    EXPECT_EQ(0, part.GetCellNames(&list));
    EXPECT_TRUE(Items(list).empty());
    list = Untouched();
    EXPECT_EQ(0, part.GetRBsWhichReferencePart(list));
    EXPECT_TRUE(Items(list).empty());

    ASSERT_EQ(0, part.SetWorkingPartNumber("R3"));
    EXPECT_EQ(0, part.GetLabel(&text));
    EXPECT_EQ("", text.Str());
    // The variable still holds 42 from the failed read, so the zero below must come from the
    // library.
    EXPECT_EQ(0, part.GetTimestamp(&timestamp));
    EXPECT_EQ(0, timestamp);
}

TEST_F(LibPartTest, UnknownOrUnselectedPartFails) {
    Load();
    CLibPart part(&m_server, nullptr);
    CString text("untouched");
    CStringArray list = Untouched();
    // No working part yet.
    EXPECT_NE(0, part.GetLabel(&text));
    EXPECT_NE(0, part.GetCellNames(&list));
    EXPECT_EQ(0, part.HasCells());
    // A null number is refused before the selection is changed.
    EXPECT_NE(0, part.SetWorkingPartNumber(nullptr));

    // An unknown working part stays selected: reads fail instead of reading the previous part.
    ASSERT_EQ(0, part.SetWorkingPartNumber("R1"));
    // The number is stored before it is looked up, so the call fails and yet R9 replaces R1 as the
    // working part.
    EXPECT_NE(0, part.SetWorkingPartNumber("R9"));
    EXPECT_NE(0, part.GetLabel(&text));
    EXPECT_NE(0, part.GetCellNames(&list));
    EXPECT_NE(0, part.GetRBsWhichReferencePart(list));
    EXPECT_EQ(0, part.HasSymbols());
    EXPECT_NE(0, part.GetName(&text, "r1"));  // part numbers are matched exactly
    EXPECT_EQ("untouched", text.Str());
    EXPECT_EQ(std::vector<std::string>{"untouched"}, Items(list));
    // A missing output fails even though R1 exists.
    EXPECT_NE(0, part.GetLabel(nullptr, "R1"));
    EXPECT_NE(0, part.GetCellNames(nullptr, "R1"));
}

TEST_F(LibPartTest, PartNumbersAreBoundNotSpliced) {
    // The numbers hold quotes, comment marks, pattern wildcards, a backslash and a parameter mark,
    // each of which would change the meaning of a statement if pasted into its text.
    const std::vector<std::string> hostile = {
        "R'1", "R1' OR '1'='1", "'; DROP TABLE lib_parts; --", "R%", "R_", "\"R1\"", "R1\\", "?1",
    };
    for (const std::string& number : hostile) {
        LibPartData data;
        data.label = "label of " + number;
        // Using the number as a cell name too sends the same characters through a list read.
        data.cells = {number};
        m_library.AddPart("Resistors", number, data);
    }
    Load();
    CLibPart part(&m_server, nullptr);
    for (const std::string& number : hostile) {
        SCOPED_TRACE(number);
        ASSERT_EQ(0, part.SetWorkingPartNumber(number.c_str()));
        CString label;
        EXPECT_EQ(0, part.GetLabel(&label));
        EXPECT_EQ("label of " + number, label.Str());
        CStringArray cells;
        EXPECT_EQ(0, part.GetCellNames(&cells));
        EXPECT_EQ(std::vector<std::string>{number}, Items(cells));
    }
    // Texts that would match other parts if they reached the SQL text.
    for (const char* probe : {"x' OR '1'='1", "R1' --", "%", "R__"}) {
        SCOPED_TRACE(probe);
        EXPECT_NE(0, part.SetWorkingPartNumber(probe));
        CString label("untouched");
        EXPECT_NE(0, part.GetLabel(&label, probe));
        EXPECT_EQ("untouched", label.Str());
    }
    CString label;
    EXPECT_EQ(0, part.GetLabel(&label, "R1"));  // the table is still there
}

TEST_F(LibPartTest, ListsFollowPositionAndOddValuesCountAsAbsent) {
    // Rows stored out of order, with gaps, and integers that are not 32-bit integers.
    ffstest::MakeSqliteFile(m_dir.File("hand.db"), LibraryFixture::LibrarySchemaSql() + R"sql(
        INSERT INTO lib_parts VALUES('P1', 'l', 'n', 't', 'd', 4294967296);
        INSERT INTO lib_parts VALUES('P2', 'l', 'n', 't', 'd', '12');
        INSERT INTO lib_parts VALUES('P3', 'l', 'n', 't', 'd', 1.5);
        INSERT INTO lib_part_cells VALUES('P1', 30, 'third');
        INSERT INTO lib_part_cells VALUES('P1', -4, 'first');
        INSERT INTO lib_part_cells VALUES('P1', 7, 'second');
        INSERT INTO lib_part_cells VALUES('P9', 0, 'orphan');
    )sql");
    ASSERT_EQ(0, m_server.Init());
    ASSERT_EQ(0, m_server.Load(m_dir.File("hand.db").c_str(), 1));
    CLibPart part(&m_server, nullptr);
    CStringArray cells;
    EXPECT_EQ(0, part.GetCellNames(&cells, "P1"));
    // Order comes from the positions -4, 7 and 30, not from the order of insertion; gaps and
    // negative positions are fine.
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), Items(cells));
    // The part's own row is looked up before its list, so the orphan cell alone is not enough.
    EXPECT_NE(0, part.GetCellNames(&cells, "P9"));  // items of a part the library does not have
    for (const char* number : {"P1", "P2", "P3"}) {
        SCOPED_TRACE(number);
        // P1 holds 4294967296, which is 2 to the power 32 and would become 0 if cut to 32 bits; P3
        // holds a fraction. Both must fail and leave the 7.
        int timestamp = 7;
        // "12" is stored as the integer 12 by the column's integer affinity.
        const long expected = std::string(number) == "P2" ? 0 : 1;
        EXPECT_EQ(expected, part.GetTimestamp(&timestamp, number) != 0 ? 1 : 0);
        EXPECT_EQ(expected == 0 ? 12 : 7, timestamp);
    }
}

TEST_F(LibPartTest, FollowsTheServersLibrary) {
    CLibPart part(&m_server, nullptr);  // made before anything is loaded
    ASSERT_EQ(0, m_server.Init());
    // With no library open the selection fails, but R1 is remembered for later.
    EXPECT_NE(0, part.SetWorkingPartNumber("R1"));
    CString label;
    EXPECT_NE(0, part.GetLabel(&label));

    ASSERT_EQ(0, m_server.Load(m_library.Write(m_dir.Path()).c_str(), 1));
    EXPECT_EQ(0, part.GetLabel(&label));  // R1 was selected while no library was open
    EXPECT_EQ("R 10k", label.Str());

    ffstest::TempDir otherDir;
    LibraryFixture other;
    LibPartData data;
    data.label = "other R1";
    other.AddPartsPartition("Main", "P").AddPart("P", "R1", data);
    const std::string otherFile = other.Write(otherDir.Path());
    // The part asks the server for its library on each query, so it needs no notice of this
    // change.
    ASSERT_EQ(0, m_server.Load(otherFile.c_str(), 1));
    EXPECT_EQ(0, part.GetLabel(&label));
    EXPECT_EQ("other R1", label.Str());
    // The part's snapshot moved with the server: the first file is free again, the second held.
    const std::string update = "UPDATE lib_parts SET label = label";
    // The update changes no value but still needs the write lock, which makes it a probe for
    // readers that hold the file.
    EXPECT_EQ(SQLITE_OK, FileWriter(m_dir.File("library.db")).Write(update));
    FileWriter otherWriter(otherFile);
    EXPECT_EQ(SQLITE_BUSY, otherWriter.Write(update));

    EXPECT_NE(0, m_server.Load(otherDir.File("missing.db").c_str(), 1));
    label = "untouched";
    // Besides failing, this query finds no library and so lets go of the snapshot; the write to
    // the second file below relies on that.
    EXPECT_NE(0, part.GetLabel(&label));
    EXPECT_EQ("untouched", label.Str());
    EXPECT_EQ(SQLITE_OK, otherWriter.Write(update));
}

// Part objects of one server share its statements: reads of several objects, each walking the parts
// in its own order, interleaved, all give each part's own data.
TEST_F(LibPartTest, InterleavedObjectsInAnyOrderReadEachPartsData) {
    // Starting at 1000 keeps the numbers at four digits, so their text order is also their numeric
    // order.
    const auto number = [](int i) { return "P" + std::to_string(1000 + i); };
    for (int i = 0; i < 90; ++i) {
        LibPartData data;
        // The remainders mix the cases: part 7 has a label and one cell, part 4 has one cell but
        // no label, and part 6 is left out of the library.
        if (i % 4 != 0) data.label = "label " + std::to_string(i);
        for (int c = 0; c < i % 3; ++c)
            data.cells.push_back("cell" + std::to_string(i) + "." + std::to_string(c));
        if (i % 5 != 1) m_library.AddPart("Resistors", number(i), data);
    }
    Load();
    CLibPart ascending(&m_server, nullptr);
    CLibPart descending(&m_server, nullptr);
    CLibPart scattered(&m_server, nullptr);
    for (int step = 0; step < 90; ++step) {
        // 37 shares no factor with 90, so the third reader visits each part once in a jumping
        // order: 0, 37, 74, 21 and so on.
        const int indexes[] = {step, 89 - step, (step * 37) % 90};
        CLibPart* readers[] = {&ascending, &descending, &scattered};
        // Each reader moves the shared statements to its own part, so the next one finds them on a
        // row it did not ask for.
        for (int r = 0; r < 3; ++r) {
            const int i = indexes[r];
            SCOPED_TRACE("reader " + std::to_string(r) + ", part " + number(i));
            const bool known = i % 5 != 1;
            ASSERT_EQ(known ? 0 : 1, readers[r]->SetWorkingPartNumber(number(i).c_str()));
            EXPECT_EQ(known && i % 4 != 0 ? "label " + std::to_string(i) : "failed",
                      Label(*readers[r], nullptr));
            EXPECT_EQ(known && i % 3 != 0 ? 1 : 0, readers[r]->HasCells());
            CStringArray cells = Untouched();
            // An unknown part leaves the array alone, while a known part without cells empties it:
            // part 6 keeps "untouched", part 0 gives no items.
            std::vector<std::string> expected{"untouched"};
            if (known) {
                expected.clear();
                for (int c = 0; c < i % 3; ++c)
                    expected.push_back("cell" + std::to_string(i) + "." + std::to_string(c));
            }
            EXPECT_EQ(known ? 0 : 1, readers[r]->GetCellNames(&cells));
            EXPECT_EQ(expected, Items(cells));
        }
    }
}

// The parts of one server share one snapshot of the library: a writer waits until the last of them
// is destroyed, and scheme partition queries read inside it without holding it themselves.
TEST_F(LibPartTest, PartsOfOneServerShareOneSnapshot) {
    Load();
    FileWriter writer(m_file);
    // Gives the SQLite result code of the write, so a test can tell a blocked writer from a
    // successful one.
    const auto relabel = [&](const std::string& label) {
        return writer.Write("UPDATE lib_parts SET label = '" + label + "' WHERE part_number = 'R1'");
    };
    // Held by pointer so that the test can choose the moment each part is destroyed.
    auto first = std::make_unique<CLibPart>(&m_server, nullptr);
    auto second = std::make_unique<CLibPart>(&m_server, nullptr);
    EXPECT_EQ(SQLITE_OK, relabel("one"));  // nothing is held before the first query

    EXPECT_EQ(0, first->SetWorkingPartNumber("R1"));
    EXPECT_EQ("one", Label(*first, nullptr));
    EXPECT_EQ(SQLITE_BUSY, relabel("two"));
    EXPECT_EQ("one", Label(*second, "R1"));
    CLibSchemePartition partitions(&m_server);
    CString scheme;
    EXPECT_EQ(0, partitions.GetDefaultSearchSchemeName(&scheme));
    EXPECT_EQ("Main", scheme.Str());

    // Destroying one part must not end the snapshot that the other still reads from.
    first.reset();
    EXPECT_EQ(SQLITE_BUSY, relabel("two"));
    EXPECT_EQ("one", Label(*second, "R1"));
    second.reset();
    EXPECT_EQ(SQLITE_OK, relabel("two"));

    // With no part alive, this query must leave no lock behind, or the write that follows would be
    // busy.
    EXPECT_EQ(0, partitions.GetDefaultSearchSchemeName(&scheme));
    EXPECT_EQ(SQLITE_OK, relabel("three"));
    // A part made after the writes takes a new snapshot and so sees the latest label.
    CLibPart third(&m_server, nullptr);
    EXPECT_EQ("three", Label(third, "R1"));
}

// A query that meets a writer's lock fails like any other read error; once the writer is done the
// same part object reads again.
TEST_F(LibPartTest, BusyLibraryFailsQueriesUntilTheWriterIsDone) {
    Load();
    CLibPart part(&m_server, nullptr);
    FileWriter writer(m_file);
    // The exclusive transaction keeps other connections from reading until it ends.
    ASSERT_EQ(SQLITE_OK, writer.Exec("BEGIN EXCLUSIVE"));
    // The call fails on the lock but still selects R1, which is why the reads after the rollback
    // need no new selection.
    EXPECT_NE(0, part.SetWorkingPartNumber("R1"));
    EXPECT_EQ("failed", Label(part, nullptr));
    EXPECT_EQ(0, part.HasCells());
    CStringArray cells = Untouched();
    EXPECT_NE(0, part.GetCellNames(&cells));
    EXPECT_EQ(std::vector<std::string>{"untouched"}, Items(cells));

    ASSERT_EQ(SQLITE_OK, writer.Exec("ROLLBACK"));
    EXPECT_EQ("R 10k", Label(part, nullptr));
    EXPECT_NE(0, part.HasCells());
    EXPECT_EQ(0, part.GetCellNames(&cells));
    EXPECT_EQ((std::vector<std::string>{"R0603", "R0805"}), Items(cells));
}

TEST_F(LibPartTest, DamagedPagesGiveFailuresNotWrongData) {
    // Many rows with long descriptions spread the data over many pages, so that damage to a large
    // stretch of the file meets some of it.
    const int kParts = 4000;
    // The index is part of the text, so a row read in place of another would be noticed.
    const auto description = [](int i) {
        return "Description of part " + std::to_string(i) + std::string(60, '.');
    };
    for (int i = 0; i < kParts; ++i) {
        LibPartData data;
        data.description = description(i);
        data.cells = {"cell" + std::to_string(i)};
        m_library.AddPart("Resistors", "P" + std::to_string(i), data);
    }
    const std::string good = m_library.Write(m_dir.Path());
    const std::string bytes = ffstest::ReadFile(good);

    for (const char* damage : {"truncated", "zeroed", "flipped"}) {
        SCOPED_TRACE(damage);
        const std::string path = m_dir.Write(std::string(damage) + ".db", bytes);
        const std::string kind(damage);
        if (kind == "truncated") ffstest::TruncateFile(path, bytes.size() / 2);
        // The middle third is overwritten: in a file of 900,000 bytes, those from 300,000 up to
        // 600,000.
        if (kind == "zeroed") ffstest::FillBytes(path, bytes.size() / 3, bytes.size() / 3, 0);
        if (kind == "flipped") ffstest::FillBytes(path, bytes.size() / 3, bytes.size() / 3, 0xFF);
        // Each damaged copy gets its own server, declared before the part so that it outlives it.
        CLibServer server(nullptr);
        ASSERT_EQ(0, server.Init());
        if (server.Load(path.c_str(), 1) != 0) continue;  // also sound: the damage was seen at once
        CLibPart part(&server, nullptr);
        int failures = 0;
        // Every third part is enough: 1334 parts with two reads each. A read may fail, but one
        // that succeeds must give the exact data.
        for (int i = 0; i < kParts; i += 3) {
            const std::string number = "P" + std::to_string(i);
            CString text;
            CStringArray cells;
            if (part.GetDesc(&text, number.c_str()) != 0)
                ++failures;
            else
                EXPECT_EQ(description(i), text.Str());
            if (part.GetCellNames(&cells, number.c_str()) != 0)
                ++failures;
            else
                EXPECT_EQ(std::vector<std::string>{"cell" + std::to_string(i)}, Items(cells));
        }
        // Without a single failure the damage would have missed the data read, and the loop would
        // have proved nothing.
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
