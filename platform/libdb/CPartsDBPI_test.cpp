/*
 * Runs the parts database reader against small files made on the spot and compares each query's
 * result code and outputs with what was stored. Most tests add parts to the fixture's library,
 * write it to a temporary directory and open the resulting Resistors.pdb; others build the tables
 * from SQL or damage the bytes of a good file first. Outputs are seeded with marker values before
 * a query, so a failure that touched the caller's data is as visible as a wrong result. The later
 * tests add a second connection that writes to the same file, to show when the reader's snapshot
 * starts, what it sees and when it ends. The last test reads the same files from several threads
 * at once.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/Arrays.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/FileWriter.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>

namespace {

using ffstest::FileWriter;
using ffstest::Items;
using ffstest::LibPartData;
using ffstest::LibPin;
using ffstest::LibProperty;
using ffstest::LibraryFixture;
using ffstest::LibSymbolGate;
using ffstest::Untouched;
using Strings = std::vector<std::string>;

// Every query of one part, in the form a test compares: each result and its outputs.
struct PartAnswers {
    // The raw return codes are kept beside the outputs because an empty text or list can be a
    // success: only the code and the surviving marker tell it from a failure.
    int symbolResult, topResult, bottomResult, prefixResult, heightResult, spaceResult;
    std::string symbol, top, bottom, prefix;
    int height, space;
    int alternateResult, gatesResult, symbolGatesResult, pinsResult, propertiesResult;
    Strings alternate, gates, symbolGates, pinNumbers, pinTypes, propertyNames, propertyValues;
    std::vector<int> flags;
};

// A null part number is allowed and passed straight on. The same text and list variables serve
// several getters, so each is seeded again before the next call; otherwise a failing getter would
// seem to have returned its predecessor's answer.
PartAnswers Ask(CPartsDBPI& db, const char* part) {
    PartAnswers a;
    CString text("untouched");
    a.symbolResult = db.GetDefaultSymbolNameForPart(part, text);
    a.symbol = text.Str();
    text = "untouched";
    a.topResult = db.GetTopCellForPart(part, text);
    a.top = text.Str();
    text = "untouched";
    a.bottomResult = db.GetBottomCellForPart(part, text);
    a.bottom = text.Str();
    text = "untouched";
    a.prefixResult = db.GetReferenceDesignatorPrefixForPart(part, text);
    a.prefix = text.Str();
    // -1 marks an unwritten number. The fixture's parts store 35 and -2 or 0 and 0, so a
    // successful read of them cannot be mistaken for it.
    a.height = a.space = -1;
    a.heightResult = db.GetHeightForPart(part, a.height);
    a.spaceResult = db.GetUndersideSpaceForPart(part, a.space);
    CStringArray list = Untouched();
    a.alternateResult = db.GetAlternateCellNamesForPart(part, list);
    a.alternate = Items(list);
    list = Untouched();
    a.gatesResult = db.GetGateNamesForPart(part, list);
    a.gates = Items(list);
    list = Untouched();
    // An empty symbol name selects the gates of the whole part, read through the same list path as
    // the other lists. A non-empty name would take the separate query for one symbol.
    a.symbolGatesResult = db.GetSymbolGateNamesForPart(part, "", list);
    a.symbolGates = Items(list);
    CStringArray numbers = Untouched(), types = Untouched();
    a.pinsResult = db.GetPinNumbersAndPinTypesForPart(part, numbers, types);
    a.pinNumbers = Items(numbers);
    a.pinTypes = Items(types);
    CStringArray names = Untouched(), values = Untouched();
    CArray<int, int> flags;
    // One item of -1 plays the part that the "untouched" text plays in the string arrays: a failed
    // query has to leave exactly this one item.
    flags.Add(-1);
    a.propertiesResult = db.GetPartPropertiesForPart(part, names, values, flags);
    a.propertyNames = Items(names);
    a.propertyValues = Items(values);
    for (int i = 0; i < flags.GetSize(); ++i) a.flags.push_back(flags[i]);
    return a;
}

// Every query failed and every output kept what it held.
void ExpectAllFailed(const PartAnswers& a) {
    // The getters return 0 or 1, so no two results can cancel out and a sum of 0 means that each
    // of them failed.
    EXPECT_EQ(
        0, a.symbolResult + a.topResult + a.bottomResult + a.prefixResult + a.heightResult + a.spaceResult);
    EXPECT_EQ(0, a.alternateResult + a.gatesResult + a.symbolGatesResult + a.pinsResult + a.propertiesResult);
    for (const std::string& text : {a.symbol, a.top, a.bottom, a.prefix}) EXPECT_EQ("untouched", text);
    EXPECT_EQ(-1, a.height);
    EXPECT_EQ(-1, a.space);
    // The comparison is with a list of exactly one marker, so an array that was cleared, or that
    // had items appended before the failure, is caught too.
    for (const Strings& list :
         {a.alternate, a.gates, a.symbolGates, a.pinNumbers, a.pinTypes, a.propertyNames, a.propertyValues})
        EXPECT_EQ(Strings{"untouched"}, list);
    EXPECT_EQ(std::vector<int>{-1}, a.flags);
}

// Gives each test a library with one partition and three parts: R3 with all data, R1 with none and
// R2 with data that is present but empty. Tests may add parts, but have to do so before Write.
class PartsDBTest : public ::testing::Test {
protected:
    // The parts go in as R3, R1, R2, which is not alphabetical order, so a listing sorted by name
    // would differ from one in file order.
    void SetUp() override {
        LibPartData full;
        full.defaultSymbol = "res";
        full.topCell = "R0603";
        full.bottomCell = "R0603_B";
        full.refDesPrefix = "R";
        full.height = 35;
        // A negative value checks that the sign survives storage and reading.
        full.undersideSpace = -2;
        full.alternateCells = Strings{"R0805", "R1206"};
        full.gates = Strings{"A", "B"};
        // The gates of "res" are split by one of "res_alt", so a query for "res" has to skip a row
        // in the middle and still give A before C.
        full.symbolGates = std::vector<LibSymbolGate>{{"res", "A"}, {"res_alt", "B"}, {"res", "C"}};
        full.pins = std::vector<LibPin>{{"1", "IN"}, {"2", "OUT"}, {"3", "BI"}};
        full.properties = std::vector<LibProperty>{{"Value", "10k", 1}, {"Tolerance", "1%", 0}};
        m_library.AddScheme("Main", true).AddPartsPartition("Main", "Resistors");
        m_library.AddPart("Resistors", "R3", full);

        LibPartData absent;  // no datum at all
        m_library.AddPart("Resistors", "R1", absent);

        LibPartData empty;  // every datum present and empty
        // Empty strings, zeros and empty lists differ from the unset fields of R1: they are stored
        // as present, and queries for them succeed.
        empty.defaultSymbol = empty.topCell = empty.bottomCell = empty.refDesPrefix = "";
        empty.height = empty.undersideSpace = 0;
        empty.alternateCells = empty.gates = Strings{};
        empty.symbolGates = std::vector<LibSymbolGate>{};
        empty.pins = std::vector<LibPin>{};
        empty.properties = std::vector<LibProperty>{};
        m_library.AddPart("Resistors", "R2", empty);
    }

    // Writes the library as it stands at the call and gives the path of the file made for the
    // "Resistors" partition.
    std::string Write() {
        m_library.Write(m_dir.Path());
        return m_dir.File("Resistors.pdb");
    }

    ffstest::TempDir m_dir;
    LibraryFixture m_library;
};

TEST_F(PartsDBTest, GivesPartNumbersInFileOrderAndAllDataOfAPart) {
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(Write().c_str(), nullptr, 1, 1));
    CStringArray numbers = Untouched();
    EXPECT_NE(0, db.GetAllPartNumbers(numbers));
    EXPECT_EQ((Strings{"R3", "R1", "R2"}), Items(numbers));

    const PartAnswers a = Ask(db, "R3");
    // The && chain yields 1 only if all eleven queries succeeded; a single 0 among them makes the
    // whole expression 0.
    EXPECT_EQ(1, a.symbolResult && a.topResult && a.bottomResult && a.prefixResult && a.heightResult &&
                     a.spaceResult && a.alternateResult && a.gatesResult && a.symbolGatesResult &&
                     a.pinsResult && a.propertiesResult);
    EXPECT_EQ("res", a.symbol);
    EXPECT_EQ("R0603", a.top);
    EXPECT_EQ("R0603_B", a.bottom);
    EXPECT_EQ("R", a.prefix);
    EXPECT_EQ(35, a.height);
    EXPECT_EQ(-2, a.space);
    EXPECT_EQ((Strings{"R0805", "R1206"}), a.alternate);
    EXPECT_EQ((Strings{"A", "B"}), a.gates);
    // Without a symbol name the gates of both symbols come in one list by position, so B of
    // "res_alt" stands between the two gates of "res".
    EXPECT_EQ((Strings{"A", "B", "C"}), a.symbolGates);
    EXPECT_EQ((Strings{"1", "2", "3"}), a.pinNumbers);
    EXPECT_EQ((Strings{"IN", "OUT", "BI"}), a.pinTypes);
    EXPECT_EQ((Strings{"Value", "Tolerance"}), a.propertyNames);
    EXPECT_EQ((Strings{"10k", "1%"}), a.propertyValues);
    EXPECT_EQ((std::vector<int>{1, 0}), a.flags);
}

TEST_F(PartsDBTest, SymbolGatesOfOneSymbol) {
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(Write().c_str(), nullptr, 1, 1));
    struct Case {
        const char* symbol;
        Strings gates;
    };
    // Symbol names compare exactly, so "RES" finds nothing although "res" exists. The name with
    // quotes is bound as a value and is likewise just an unknown symbol; spliced into the SQL it
    // would change the condition.
    for (const Case& c :
         std::vector<Case>{{"res", {"A", "C"}}, {"res_alt", {"B"}}, {"RES", {}}, {"x' OR ''='", {}}}) {
        SCOPED_TRACE(c.symbol);
        CStringArray gates = Untouched();
        // An unknown symbol is a success with an empty list: the part's flag says that it has
        // symbol gates, and the query simply ends without a row. The marker in the array has to be
        // gone.
        EXPECT_NE(0, db.GetSymbolGateNamesForPart("R3", c.symbol, gates));
        EXPECT_EQ(c.gates, Items(gates));
    }
}

TEST_F(PartsDBTest, AbsentDataFailWhileEmptyDataSucceed) {
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(Write().c_str(), nullptr, 1, 1));

    SCOPED_TRACE("absent");
    // The scalars of R1 have no value to give and its list flags are not set, so each getter
    // returns before it writes its output, although the part itself is found.
    ExpectAllFailed(Ask(db, "R1"));

    SCOPED_TRACE("present and empty");
    const PartAnswers e = Ask(db, "R2");
    EXPECT_EQ(1, e.symbolResult && e.topResult && e.bottomResult && e.prefixResult && e.heightResult &&
                     e.spaceResult && e.alternateResult && e.gatesResult && e.symbolGatesResult &&
                     e.pinsResult && e.propertiesResult);
    // An empty text here means that the getter replaced the marker, which is what separates R2
    // from R1.
    for (const std::string& text : {e.symbol, e.top, e.bottom, e.prefix}) EXPECT_EQ("", text);
    EXPECT_EQ(0, e.height);
    EXPECT_EQ(0, e.space);
    for (const Strings& list :
         {e.alternate, e.gates, e.symbolGates, e.pinNumbers, e.pinTypes, e.propertyNames, e.propertyValues})
        EXPECT_TRUE(list.empty());
    EXPECT_TRUE(e.flags.empty());

    SCOPED_TRACE("unknown part");
    ExpectAllFailed(Ask(db, "R9"));
    // Part numbers compare byte for byte, so "r3" is not "R3". For an unknown number the part
    // query's inner SELECT gives NULL, and no row satisfies id >= NULL.
    ExpectAllFailed(Ask(db, "r3"));
    // A null part number is refused before any statement runs, so it fails like an unknown part.
    ExpectAllFailed(Ask(db, nullptr));
}

TEST_F(PartsDBTest, HandWrittenRowsFollowPositionFlagsAndIntegerRange) {
    // Plain SQL allows rows that the fixture's typed data cannot express: ids and positions out of
    // insertion order, numbers outside the range of int, a text where a number belongs, and list
    // rows that no part claims.
    ffstest::MakeSqliteFile(m_dir.File("hand.pdb"), LibraryFixture::PartsDatabaseSchemaSql() + R"sql(
        INSERT INTO pdb_parts(id, part_number, height, underside_space, has_pins, has_gates)
            VALUES(20, 'First', 2147483647, -2147483648, 1, 0);
        INSERT INTO pdb_parts(id, part_number, height, underside_space, has_pins)
            VALUES(30, 'Second', 2147483648, 'tall', 1);
        INSERT INTO pdb_parts(id, part_number, height) VALUES(10, 'Zeroth', 1.5);
        INSERT INTO pdb_pins VALUES('First', 9, 'C', 'PWR');
        INSERT INTO pdb_pins VALUES('First', -1, 'A', 'IN');
        INSERT INTO pdb_pins VALUES('First', 3, 'B', 'OUT');
        INSERT INTO pdb_gates VALUES('First', 0, 'ignored');
        INSERT INTO pdb_pins VALUES('Nobody', 0, 'X', 'IN');
    )sql");
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(m_dir.File("hand.pdb").c_str(), nullptr, 1, 1));
    CStringArray numbers;
    EXPECT_NE(0, db.GetAllPartNumbers(numbers));
    // The ids are 20, 30 and 10 in order of insertion, so ordering by id puts the part inserted
    // last first.
    EXPECT_EQ((Strings{"Zeroth", "First", "Second"}), Items(numbers));

    CStringArray pins, types;
    EXPECT_NE(0, db.GetPinNumbersAndPinTypesForPart("First", pins, types));
    // The positions are 9 for C, -1 for A and 3 for B. Positions need not start at 0 or be
    // consecutive; sorting them gives -1, 3, 9 and so A, B, C.
    EXPECT_EQ((Strings{"A", "B", "C"}), Items(pins));
    EXPECT_EQ((Strings{"IN", "OUT", "PWR"}), Items(types));
    CStringArray gates = Untouched();
    EXPECT_EQ(0, db.GetGateNamesForPart("First", gates));  // rows of an absent list do not count
    EXPECT_EQ(Strings{"untouched"}, Items(gates));
    // "Nobody" has a pin row but no row in pdb_parts. A list is read only after its part is found,
    // so the stray row is not reachable.
    EXPECT_EQ(0, db.GetPinNumbersAndPinTypesForPart("Nobody", pins, types));

    struct Case {
        const char* part;
        int heightResult, height, spaceResult, space;
    };
    // Both limits of int are read, while 2147483648, one above the upper limit, fails instead of
    // wrapping to a negative number. A text, the fraction 1.5 and a value that was never set fail
    // too. The lower limit is written as a subtraction because 2147483648 does not fit in an int
    // literal.
    for (const Case& c : std::vector<Case>{{"First", 1, 2147483647, 1, -2147483647 - 1},
                                           {"Second", 0, -1, 0, -1},
                                           {"Zeroth", 0, -1, 0, -1}}) {
        SCOPED_TRACE(c.part);
        int height = -1, space = -1;
        EXPECT_EQ(c.heightResult, db.GetHeightForPart(c.part, height) != 0 ? 1 : 0);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.spaceResult, db.GetUndersideSpaceForPart(c.part, space) != 0 ? 1 : 0);
        EXPECT_EQ(c.space, space);
    }
}

// A search reads every part's lists into the same arrays; what those held before (equal, longer or
// shorter texts, more or fewer items) must not show through, nor keep a text from being cut at a NUL.
TEST_F(PartsDBTest, ListsReadPartAfterPartIntoTheSameArraysAreEachPartsOwn) {
    // Neighbouring parts share some texts and differ in others, and their pin counts run 3, 2, 4,
    // 1, 2, 2. P5 has texts with a zero byte inside and a pin number stored as an integer; P3 and
    // P4 have long notes that differ in the final character.
    ffstest::MakeSqliteFile(m_dir.File("lists.pdb"), LibraryFixture::PartsDatabaseSchemaSql() + R"sql(
        INSERT INTO pdb_parts(id, part_number, has_pins, has_properties)
            VALUES(1, 'P1', 1, 1), (2, 'P2', 1, 1), (3, 'P3', 1, 1), (4, 'P4', 1, 1), (5, 'P5', 1, 1),
                  (6, 'P6', 1, 1);
        INSERT INTO pdb_pins VALUES('P1', 0, '1', 'IN'), ('P1', 1, '2', 'OUT'), ('P1', 2, '3', 'BI'),
            ('P2', 0, '1', 'IN'), ('P2', 1, '22', 'OUT'),
            ('P3', 0, '1', 'IN'), ('P3', 1, '2', 'OUT'), ('P3', 2, '3', 'BI'), ('P3', 3, '4', 'PWR'),
            ('P4', 0, 'A', 'IN'), ('P5', 0, CAST(X'410042' AS TEXT), 'IN'), ('P5', 1, 7, 'OUT'),
            ('P6', 0, 'A', 'IN'), ('P6', 1, '', 'OUT');
        INSERT INTO pdb_properties VALUES('P1', 0, 'Value', '10k', 1), ('P1', 1, 'Tolerance', '1%', 0),
            ('P2', 0, 'Value', '10k', 0), ('P3', 0, 'Value', '10k', 2), ('P3', 1, 'Tolerance', '5%', 0),
            ('P3', 2, 'Note', 'a text longer than fifteen bytes', 0),
            ('P4', 0, 'Note', 'a text longer than fifteen bytes!', 0), ('P5', 0, 'Value', CAST(X'31006B' AS TEXT), 0);
    )sql");
    const std::string file = m_dir.File("lists.pdb");
    // The outputs of the two list queries and what they held after a read, in comparable form.
    struct Lists {
        // These arrays live as long as the struct, so repeated Read calls on one object fill
        // arrays that still hold the previous part's items.
        CStringArray numbers, types, names, values;
        CArray<int, int> flags;
        // The result holds five lists in fixed order: pin numbers, pin types, property names,
        // property values and flags. The checks below index it by that order, for example [3] for
        // the values.
        std::vector<Strings> Read(CPartsDBPI& db, const char* part) {
            EXPECT_NE(0, db.GetPinNumbersAndPinTypesForPart(part, numbers, types));
            EXPECT_NE(0, db.GetPartPropertiesForPart(part, names, values, flags));
            Strings flagTexts;
            // Flags become texts so that all five lists have one type and a single comparison
            // covers them.
            for (int i = 0; i < flags.GetSize(); ++i) flagTexts.push_back(std::to_string(flags[i]));
            return {Items(numbers), Items(types), Items(names), Items(values), flagTexts};
        }
    };
    // Each part read alone, by an object that has read nothing before, into fresh arrays.
    std::map<std::string, std::vector<Strings>> alone;
    for (const char* part : {"P1", "P2", "P3", "P4", "P5", "P6"}) {
        CPartsDBPI db;
        ASSERT_NE(0, db.Init(file.c_str(), nullptr, 1, 1));
        alone[part] = Lists().Read(db, part);
    }
    // Fixed expectations for the reference answers: if reading alone were wrong in the same way as
    // reading in sequence, the comparison below would not notice. The integer 7 comes back as the
    // text "7", and P5's texts end before their zero byte.
    EXPECT_EQ((Strings{"A", "7"}), alone["P5"][0]);
    EXPECT_EQ((Strings{"1"}), alone["P5"][3]);
    EXPECT_EQ((Strings{"10k", "5%", "a text longer than fifteen bytes"}), alone["P3"][3]);

    CPartsDBPI db;
    ASSERT_NE(0, db.Init(file.c_str(), nullptr, 1, 1));
    Lists lists;
    // The first six reads follow key order, which the list queries are built for. The rest jump
    // back, as from P6 to P2, and skip ahead, as from P2 to P5, so the streams also have to find
    // parts away from their current row.
    for (const char* part :
         {"P1", "P2", "P3", "P4", "P5", "P6", "P2", "P5", "P1", "P4", "P6", "P5", "P3", "P2", "P6"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(alone[part], lists.Read(db, part));
    }
}

TEST_F(PartsDBTest, PartNumbersAreBoundNotSpliced) {
    // The numbers contain quotes, a statement separator, LIKE wildcards and a parameter name. Each
    // has to work as an ordinary key.
    const Strings hostile = {"R'1", "R1' OR '1'='1", "'; DROP TABLE pdb_parts; --", "R%", "R_", "\"R3\"",
                             "?2"};
    for (const std::string& number : hostile) {
        LibPartData data;
        // The cell text and the pin number both repeat the part number, so an answer taken from
        // another part's row shows up as a mismatch.
        data.topCell = "top of " + number;
        data.pins = std::vector<LibPin>{{number, "IN"}};
        m_library.AddPart("Resistors", number, data);
    }
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(Write().c_str(), nullptr, 1, 1));
    for (const std::string& number : hostile) {
        SCOPED_TRACE(number);
        CString top;
        EXPECT_NE(0, db.GetTopCellForPart(number.c_str(), top));
        EXPECT_EQ("top of " + number, top.Str());
        CStringArray pins, types;
        EXPECT_NE(0, db.GetPinNumbersAndPinTypesForPart(number.c_str(), pins, types));
        EXPECT_EQ(Strings{number}, Items(pins));
    }
    // None of these is a stored part number. They would succeed only if quotes ended the SQL
    // string or % were taken as a pattern.
    for (const char* probe : {"x' OR '1'='1", "R3' --", "%", "R_3"}) {
        SCOPED_TRACE(probe);
        ExpectAllFailed(Ask(db, probe));
    }
    CStringArray numbers;
    EXPECT_NE(0, db.GetAllPartNumbers(numbers));
    // The fixture's three parts and the seven added here make 10, so the text with DROP TABLE was
    // stored and looked up but not executed.
    EXPECT_EQ(3 + static_cast<int>(hostile.size()), numbers.GetSize());
}

TEST_F(PartsDBTest, SecondInitReplacesFirstAndFailedInitCloses) {
    const std::string first = Write();
    ffstest::TempDir otherDir;
    LibraryFixture other;
    LibPartData data;
    data.topCell = "other";
    other.AddPartsPartition("Main", "Other").AddPart("Other", "X1", data);
    other.Write(otherDir.Path());

    CPartsDBPI db;
    ASSERT_NE(0, db.Init(first.c_str(), nullptr, 1, 1));
    ASSERT_NE(0, db.Init(otherDir.File("Other.pdb").c_str(), nullptr, 1, 1));
    CStringArray numbers;
    EXPECT_NE(0, db.GetAllPartNumbers(numbers));
    EXPECT_EQ(Strings{"X1"}, Items(numbers));

    // Init closes the earlier file before it tries the new one, so this failure does not leave
    // Other.pdb in use.
    EXPECT_EQ(0, db.Init(m_dir.File("missing.pdb").c_str(), nullptr, 1, 1));
    EXPECT_EQ(0, db.GetAllPartNumbers(numbers));
    EXPECT_TRUE(Items(numbers).empty());  // no part numbers of the earlier file survive
    // X1 was readable a moment ago; with the object closed, its queries fail and leave their
    // outputs alone.
    ExpectAllFailed(Ask(db, "X1"));
}

TEST_F(PartsDBTest, RejectsFilesThatAreNotAPartsDatabase) {
    const std::string goodBytes = ffstest::ReadFile(Write());
    // Guards the cases below: with a file of 100 bytes or fewer, the "header only" case would copy
    // all of it and damage nothing.
    ASSERT_GT(goodBytes.size(), 1024u);
    const auto sqlFile = [&](const char* name, const std::string& sql) {
        ffstest::MakeSqliteFile(m_dir.File(name), sql);
        return m_dir.File(name);
    };
    struct Case {
        const char* label;
        // The file is made when its case runs, not when the table is built, so a path exists only
        // from its own turn on.
        std::function<std::string()> make;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { return m_dir.File("absent.pdb"); }},
        {"directory", [&] { return m_dir.MakeDir("folder.pdb"); }},
        {"empty", [&] { return m_dir.Write("empty.pdb", ""); }},
        {"text", [&] { return m_dir.Write("text.pdb", "R1,R2,R3\n"); }},
        {"header only", [&] { return m_dir.Write("header.pdb", goodBytes.substr(0, 100)); }},
        {"other schema", [&] { return sqlFile("other.pdb", "CREATE TABLE pdb_parts(part_number TEXT);"); }},
        {"central library", [&] { return sqlFile("library.pdb", LibraryFixture::LibrarySchemaSql()); }},
        {"newer version",
         [&] {
             // The tables are all in place and only the version differs; Init accepts version 1
             // alone.
             return sqlFile("v2.pdb",
                            LibraryFixture::PartsDatabaseSchemaSql() + "UPDATE pdb_format SET version=2;");
         }},
        {"no marker row",
         [&] {
             // The pdb_format table exists but yields no row, which has to be refused just as a
             // wrong version is.
             return sqlFile("nomarker.pdb",
                            LibraryFixture::PartsDatabaseSchemaSql() + "DELETE FROM pdb_format;");
         }},
        {"missing table",
         [&] {
             // The marker row is valid here. Init still fails because it prepares the pin query,
             // and SQLite cannot prepare a statement on a table that does not exist; the fault
             // appears at opening and not at the first pin query.
             return sqlFile("notable.pdb", LibraryFixture::PartsDatabaseSchemaSql() + "DROP TABLE pdb_pins;");
         }},
        {"flipped header",
         [&] {
             const std::string path = m_dir.Write("flipped.pdb", goodBytes);
             // The first 16 bytes of a SQLite file identify its format, so overwriting them makes
             // the otherwise intact file unrecognisable.
             ffstest::FillBytes(path, 0, 16, 0x5A);
             return path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPartsDBPI db;
        EXPECT_EQ(0, db.Init(c.make().c_str(), nullptr, 1, 1));
        CStringArray numbers = Untouched();
        // The one query whose output does change on failure: it empties the array even on a closed
        // object, while the getters for a single part keep theirs.
        EXPECT_EQ(0, db.GetAllPartNumbers(numbers));
        EXPECT_TRUE(Items(numbers).empty());
        ExpectAllFailed(Ask(db, "R3"));
    }
    CPartsDBPI db;
    EXPECT_EQ(0, db.Init(nullptr, nullptr, 1, 1));
}

TEST_F(PartsDBTest, DamagedPagesGiveFailuresNotWrongData) {
    // Enough parts to spread the tables over many pages, so that damage to a part of the file hits
    // some rows and can leave others readable.
    const int kParts = 4000;
    // The number makes each text unique, so data from a wrong row cannot pass, and the 50 dashes
    // make the rows, and with them the file, larger.
    const auto top = [](int i) { return "Top cell of part " + std::to_string(i) + std::string(50, '-'); };
    for (int i = 0; i < kParts; ++i) {
        LibPartData data;
        data.topCell = top(i);
        data.pins = std::vector<LibPin>{{"1", "IN" + std::to_string(i)}};
        m_library.AddPart("Resistors", "P" + std::to_string(i), data);
    }
    const std::string bytes = ffstest::ReadFile(Write());

    for (const char* damage : {"truncated", "zeroed", "flipped"}) {
        SCOPED_TRACE(damage);
        const std::string path = m_dir.Write(std::string(damage) + ".pdb", bytes);
        const std::string kind(damage);
        if (kind == "truncated") ffstest::TruncateFile(path, bytes.size() / 2);
        // The middle third is overwritten and the size stays the same, unlike in the truncated
        // case, where reads run past the end of the file.
        if (kind == "zeroed") ffstest::FillBytes(path, bytes.size() / 3, bytes.size() / 3, 0);
        if (kind == "flipped") ffstest::FillBytes(path, bytes.size() / 3, bytes.size() / 3, 0xFF);
        CPartsDBPI db;
        if (db.Init(path.c_str(), nullptr, 1, 1) == 0) continue;  // also sound: the damage was seen at once

        CStringArray numbers = Untouched();
        EXPECT_EQ(0, db.GetAllPartNumbers(numbers));  // the scan crosses the damage
        // The scan may have delivered many numbers before it met the damage; they have to be
        // dropped, since a partial list would look like a complete one.
        EXPECT_TRUE(Items(numbers).empty());
        int failures = 0;
        // Every third part is a large enough sample: 0, 3, up to 3999 gives 1334 parts with two
        // queries each. A query may fail, but one that succeeds has to give exactly what was
        // stored.
        for (int i = 0; i < kParts; i += 3) {
            const std::string number = "P" + std::to_string(i);
            CString text;
            CStringArray pins, types;
            if (db.GetTopCellForPart(number.c_str(), text) == 0)
                ++failures;
            else
                EXPECT_EQ(top(i), text.Str());
            if (db.GetPinNumbersAndPinTypesForPart(number.c_str(), pins, types) == 0)
                ++failures;
            else
                EXPECT_EQ(Strings{"IN" + std::to_string(i)}, Items(types));
        }
        // Without at least one failure the damage would have missed the data, and the loop would
        // have shown nothing about damaged rows.
        EXPECT_GT(failures, 0);
    }
}

// A writer of the file waits while a parts database object reads its snapshot, and goes on once the
// object is destroyed or opens another file.
TEST_F(PartsDBTest, SnapshotHoldsWritersOffUntilDestroyedOrInitialisedAgain) {
    const std::string path = Write();
    ffstest::TempDir otherDir;
    LibraryFixture other;
    other.AddPartsPartition("Main", "Other").AddPart("Other", "X1");
    other.Write(otherDir.Path());
    FileWriter writer(path);
    // The new text depends on the row's id, which makes the update recognisable to a later read.
    const std::string update = "UPDATE pdb_parts SET top_cell = 'T' || id";

    for (const bool initAgain : {false, true}) {
        SCOPED_TRACE(initAgain ? "initialised again" : "destroyed");
        // Held by pointer so that the object can be destroyed in the middle of the test, before
        // the final write.
        auto db = std::make_unique<CPartsDBPI>();
        ASSERT_NE(0, db->Init(path.c_str(), nullptr, 1, 1));
        EXPECT_EQ(SQLITE_OK, writer.Write(update));  // nothing is held before the first query

        CStringArray numbers;
        ASSERT_NE(0, db->GetAllPartNumbers(numbers));
        // The listing has finished, yet the writer is still refused: the lock belongs to the
        // snapshot and not to the running statement.
        EXPECT_EQ(SQLITE_BUSY, writer.Write(update));
        CString top;
        EXPECT_NE(0, db->GetTopCellForPart("R3", top));
        // R3 was added first and has id 1, so "T1" shows that the snapshot began after the update
        // above, at the first query and not at Init.
        EXPECT_EQ("T1", top.Str());
        EXPECT_EQ(SQLITE_BUSY, writer.Write(update));

        // Both ways destroy the old inner state, which resets its streams and then ends the
        // snapshot. A statement left on a row could keep the read lock alive and the next write
        // would still be refused.
        if (initAgain)
            ASSERT_NE(0, db->Init(otherDir.File("Other.pdb").c_str(), nullptr, 1, 1));
        else
            db.reset();
        EXPECT_EQ(SQLITE_OK, writer.Write(update));
    }
}

// While one object lives, a writer that need not wait (a WAL file) commits, and the object goes on
// reading the file as it was at its first query; a new object reads the new state.
TEST_F(PartsDBTest, ReadsOneSnapshotWhileAWriterCommits) {
    const std::string path = Write();
    FileWriter writer(path);
    // WAL mode is recorded in the file itself, so connections opened later use it too. It lets a
    // writer commit while a reader holds its snapshot.
    ASSERT_EQ(SQLITE_OK, writer.Exec("PRAGMA journal_mode = WAL"));

    CPartsDBPI db;
    ASSERT_NE(0, db.Init(path.c_str(), nullptr, 1, 1));
    CStringArray numbers;
    ASSERT_NE(0, db.GetAllPartNumbers(numbers));
    const PartAnswers before = Ask(db, "R3");
    // The one commit changes a value, removes list rows and adds a part, so the reads below cover
    // all three kinds of change.
    ASSERT_EQ(SQLITE_OK,
              writer.Write("UPDATE pdb_parts SET top_cell = 'changed';"
                           "DELETE FROM pdb_pins;"
                           "INSERT INTO pdb_parts(id, part_number, top_cell) VALUES(9, 'R9', 'new');"));

    const PartAnswers during = Ask(db, "R3");
    EXPECT_EQ("R0603", during.top);
    EXPECT_EQ(before.pinNumbers, during.pinNumbers);
    // Comparing with the earlier answer alone would also pass if both reads had failed in the same
    // way; the literal list rules that out.
    EXPECT_EQ((Strings{"1", "2", "3"}), during.pinNumbers);
    CString top("untouched");
    EXPECT_EQ(0, db.GetTopCellForPart("R9", top));
    EXPECT_EQ("untouched", top.Str());

    CPartsDBPI fresh;
    ASSERT_NE(0, fresh.Init(path.c_str(), nullptr, 1, 1));
    EXPECT_NE(0, fresh.GetTopCellForPart("R9", top));
    EXPECT_EQ("new", top.Str());
    const PartAnswers after = Ask(fresh, "R3");
    EXPECT_EQ("changed", after.top);
    // The pin rows are gone but R3's has_pins flag is still set, so the query succeeds with an
    // empty list. A failure would have left the marker in it.
    EXPECT_TRUE(after.pinNumbers.empty());
}

// A query that meets a writer's lock fails like any other read error, and once the writer is done
// the same object reads again (and holds its snapshot from then on).
TEST_F(PartsDBTest, BusyFileFailsQueriesUntilTheWriterIsDone) {
    const std::string path = Write();
    CPartsDBPI db;
    ASSERT_NE(0, db.Init(path.c_str(), nullptr, 1, 1));
    FileWriter writer(path);
    // The lock is taken after Init, which has to read the marker row itself and would otherwise be
    // the call that fails.
    ASSERT_EQ(SQLITE_OK, writer.Exec("BEGIN EXCLUSIVE"));

    CStringArray numbers = Untouched();
    EXPECT_EQ(0, db.GetAllPartNumbers(numbers));
    EXPECT_TRUE(Items(numbers).empty());
    ExpectAllFailed(Ask(db, "R3"));

    ASSERT_EQ(SQLITE_OK, writer.Exec("ROLLBACK"));
    EXPECT_NE(0, db.GetAllPartNumbers(numbers));
    EXPECT_EQ((Strings{"R3", "R1", "R2"}), Items(numbers));
    // The failed attempts must not leave a half-started snapshot or statement behind; the same
    // object, without a new Init, gives full answers.
    const PartAnswers a = Ask(db, "R3");
    EXPECT_EQ("R0603", a.top);
    EXPECT_EQ((Strings{"IN", "OUT", "BI"}), a.pinTypes);
    EXPECT_EQ(SQLITE_BUSY, writer.Write("UPDATE pdb_parts SET top_cell = ''"));
}

// A damaged table fails the queries that read it; the other queries of the same snapshot still read,
// and the snapshot still ends with the object.
TEST_F(PartsDBTest, DamagedTableFailsOnlyItsQueries) {
    const std::string path = Write();
    // Init still succeeds on this file: preparing a statement needs the schema, not the content of
    // the pin table, so the damage first shows when pins are read.
    ffstest::ZeroTableRoot(path, "pdb_pins");
    auto db = std::make_unique<CPartsDBPI>();
    ASSERT_NE(0, db->Init(path.c_str(), nullptr, 1, 1));
    CStringArray numbers;
    ASSERT_NE(0, db->GetAllPartNumbers(numbers));

    // The second round repeats the failing query after others have succeeded, to show that neither
    // its failure nor its retry disturbs the other streams.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CStringArray pins = Untouched(), types = Untouched();
        EXPECT_EQ(0, db->GetPinNumbersAndPinTypesForPart("R3", pins, types));
        EXPECT_EQ(Strings{"untouched"}, Items(pins));
        CString top;
        EXPECT_NE(0, db->GetTopCellForPart("R3", top));
        EXPECT_EQ("R0603", top.Str());
        CStringArray gates;
        EXPECT_NE(0, db->GetGateNamesForPart("R3", gates));
        EXPECT_EQ((Strings{"A", "B"}), Items(gates));
    }
    FileWriter writer(path);
    // This writes to a table that is intact, so a refusal comes from the reader's lock and not
    // from the damaged pages. The value set is the one already stored.
    const std::string update = "UPDATE pdb_format SET version = 1";
    EXPECT_EQ(SQLITE_BUSY, writer.Write(update));
    db.reset();
    EXPECT_EQ(SQLITE_OK, writer.Write(update));
}

// Each thread has its own server, scheme partition, library part and parts database on the same
// files, as providers built on different threads do.
TEST(LibdbConcurrencyTest, ObjectsOfSeparateThreadsReadTheSameFiles) {
    ffstest::TempDir dir;
    LibraryFixture library;
    library.AddScheme("Main", true).AddPartsPartition("Main", "Parts");
    for (int i = 0; i < 200; ++i) {
        LibPartData data;
        data.label = "label" + std::to_string(i);
        data.pins = std::vector<LibPin>{{"1", "IN" + std::to_string(i)}};
        library.AddPart("Parts", "P" + std::to_string(i), data);
    }
    const std::string file = library.Write(dir.Path());

    // Each entry starts at -1 and a thread overwrites it only when it reaches its end, so a thread
    // that returned early because something failed to open is told apart from one that found 0
    // mismatches.
    std::vector<int> mismatches(4, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // one element of its own and the vector is not resized meanwhile, so no lock is needed.
        threads.emplace_back([&file, &mismatches, t] {
            int wrong = 0;
            CLibServer server(nullptr);
            if (server.Init() != 0 || server.Load(file.c_str(), 1) != 0) return;
            CLibSchemePartition partitions(&server);
            CString path;
            if (partitions.GetFullPartitionName("Parts", &path) != 0) return;
            CPartsDBPI db;
            CLibPart part(&server, nullptr);
            CStringArray numbers;
            // The return codes have opposite senses: the server, partition and library part calls
            // give 0 on success, the parts database calls give 0 on failure.
            if (db.Init(path, nullptr, 1, 1) == 0 || db.GetAllPartNumbers(numbers) == 0) return;
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < numbers.GetSize(); ++i) {
                    CString label;
                    CStringArray pins, types;
                    // The label query takes no part number; it answers for the working part, so
                    // this has to be set before each GetLabel.
                    part.SetWorkingPartNumber(numbers[i]);
                    // Index i stands for part "P" + i because the numbers come in the order in
                    // which the parts were added; sorted as text, "P10" would come before "P2" and
                    // the labels would not match.
                    if (part.GetLabel(&label) != 0 || label.Str() != "label" + std::to_string(i)) ++wrong;
                    if (db.GetPinNumbersAndPinTypesForPart(numbers[i], pins, types) == 0 ||
                        Items(types) != Strings{"IN" + std::to_string(i)})
                        ++wrong;
                }
            }
            mismatches[t] = wrong;
        });
    }
    // The threads refer to locals of this test and write to mismatches, so all have to be joined
    // before the vector is read or the test returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(mismatches.size(), 0), mismatches);
}

}  // namespace
