/*
 * Runs the creators against real files in a temporary directory and compares the result as text.
 * The fixture writes the XML and points the settings at it; Create uses the base creator to show
 * just what the file says, while CreateSymbols shows when the defaults take over. The tests go
 * from key matching and record replacement to element and attribute rules, and then to unreadable
 * or oversized input and external references. The last ones change libxml2's process-wide entity
 * setting through a guard and use a local socket to notice network access.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/config/DataSourceConfigurationCreator.h>

namespace {

using FreeFormSearch::DataSourceConfigurationCreator;
using FreeFormSearch::IDataSourceConfiguration;
using FreeFormSearch::PropertyConfiguration;
using ConfigurationPtr = boost::shared_ptr<IDataSourceConfiguration>;

// Describe writes a configuration as "Name: flag flag; Name: ..." in map order.
std::string Describe(const IDataSourceConfiguration& configuration) {
    std::string text;
    for (const auto& entry : configuration) {
        const PropertyConfiguration& c = entry.second;
        // A record without flags still appears as its name and a colon. "X:" therefore means
        // present with all flags false, while the empty text means that there are no records at
        // all.
        if (!text.empty()) text += "; ";
        text += entry.first + ":";
        const std::pair<bool, const char*> flags[] = {
            {c.annotate, "annotate"},         {c.load, "load"},           {c.preset, "preset"},
            {c.showName, "showName"},         {c.showValue, "showValue"}, {c.reserved, "reserved"},
            {c.symbolColumn, "symbolColumn"}, {c.keyColumn, "keyColumn"},
        };
        for (const auto& flag : flags) {
            if (flag.first) text += std::string(" ") + flag.second;
        }
    }
    return text;
}

// Entry gives a "Datasource" element with the key `key` holding `properties`.
std::string Entry(const std::string& key, const std::string& properties) {
    // Nothing is escaped here: both arguments must already be valid XML. Passing "Parts:*" and an
    // empty text gives an entry without children.
    return "<Datasource name=\"" + key + "\">" + properties + "</Datasource>";
}

// Body gives the root element of a configuration file holding `entries` in its one "Datasources".
std::string Body(const std::string& entries) {
    // Kept apart from the XML declaration so that tests can put a DOCTYPE or a declaration of
    // their own in front of the root element.
    return "<dbc><extendedconfig><Datasources>" + entries + "</Datasources></extendedconfig></dbc>\n";
}

// File gives a whole configuration file: the XML declaration and Body(entries).
std::string File(const std::string& entries) {
    return "<?xml version=\"1.0\"?>\n" + Body(entries);
}

// HostSubstitutesEntities turns libxml2's process-wide entity substitution on, as a host may, for
// its own lifetime.
class HostSubstitutesEntities {
public:
    // The libxml2 call returns the value it replaces, which the destructor puts back. Without
    // that, later tests in the same process would run with substitution on.
    HostSubstitutesEntities() : m_previous(xmlSubstituteEntitiesDefault(1)) {}
    ~HostSubstitutesEntities() { xmlSubstituteEntitiesDefault(m_previous); }
    // A copy would restore the setting a second time, at a moment of its own.
    HostSubstitutesEntities(const HostSubstitutesEntities&) = delete;
    HostSubstitutesEntities& operator=(const HostSubstitutesEntities&) = delete;

private:
    int m_previous;
};

// Seeing this text in a result means that the file supplied no property and the symbols creator
// filled in its defaults.
const char* const kSymbolsDefaults = "Partition:; Symbol: load symbolColumn";

class ConfigurationFileTest : public ::testing::Test {
protected:
    // Not empty, so that their presence in a configuration tells whether the file was loaded.
    ConfigurationFileTest() { m_settings.settingsColumns = {"Settings A", "Settings B"}; }

    void WriteFile(const std::string& bytes) {
        m_settings.configurationFile = m_dir.Write("config.xml", bytes);
    }

    // Create runs the base creator, which has no defaults: what it gives is what the file says.
    ConfigurationPtr Create(const std::string& type, const std::string& name) const {
        // The creator is a temporary; the shared pointer it returns keeps the configuration alive
        // after it is gone.
        return DataSourceConfigurationCreator(m_settings).Create(type, name);
    }

    ConfigurationPtr CreateSymbols(const std::string& type = "Symbols",
                                   const std::string& name = "Lib") const {
        return FreeFormSearch::SymbolsDataSourceConfigurationCreator(m_settings).Create(type, name);
    }

    ffstest::TempDir m_dir;
    ffstest::TestSettings m_settings;
};

TEST_F(ConfigurationFileTest, StarEntryConfiguresEveryKindAndSuppressesItsDefaults) {
    WriteFile(File(Entry("*", "<Property name=\"Part Number\" load=\"1\"/>")));
    // Names that are absent from the file, so that they would show up in the description if a
    // creator's defaults drew on them.
    m_settings.propertyNames = {"Description", "Extra"};
    const ffstest::TestSettings& settings = m_settings;
    const std::vector<std::shared_ptr<DataSourceConfigurationCreator>> creators = {
        std::make_shared<DataSourceConfigurationCreator>(settings),
        std::make_shared<FreeFormSearch::PartsDataSourceConfigurationCreator>(settings),
        std::make_shared<FreeFormSearch::DesignDataSourceConfigurationCreator>(settings),
        std::make_shared<FreeFormSearch::SymbolsDataSourceConfigurationCreator>(settings),
    };
    for (const auto& creator : creators) {
        // Every creator is tried with every type, giving sixteen combinations. The "*" entry must
        // win in each, since which defaults apply depends on the creator's class and the lookup is
        // the same for all.
        for (const char* type : {"Parts", "PL Parts", "Design", "Symbols"}) {
            SCOPED_TRACE(type);
            const ConfigurationPtr configuration = creator->Create(type, "Any");
            ASSERT_NE(configuration, nullptr);
            EXPECT_EQ(Describe(*configuration), "Part Number: load");
            EXPECT_EQ(configuration->GetSettingsColumns(), m_settings.settingsColumns);
        }
    }
}

TEST_F(ConfigurationFileTest, KeysSelectAllTypeOrOneDataSourceExactly) {
    // The keys differ in case, in prefix or in lacking the colon. "Parts" alone can never match,
    // because each key that Create builds is either "*" or contains a colon.
    WriteFile(File(Entry("Parts:*", "<p name=\"A\"/>") + Entry("Parts:Resistors", "<p name=\"B\"/>") +
                   Entry("PL Parts:*", "<p name=\"C\"/>") + Entry("PARTS:*", "<p name=\"D\"/>") +
                   Entry("Parts:resistors", "<p name=\"E\"/>") + Entry("Parts", "<p name=\"F\"/>")));
    // "Parts" with "Resistors" collects A from the type entry and B from its own. "parts" finds
    // nothing, as keys are compared with case. "Part" with "s" asks for "Part:*" and "Part:s", so
    // a lookup that ignored the colon would be caught.
    const struct {
        const char* type;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Parts", "Resistors", "A:; B:"}, {"Parts", "Capacitors", "A:"},    {"PL Parts", "Resistors", "C:"},
        {"parts", "Resistors", ""},       {"Parts", "resistors", "A:; E:"}, {"Part", "s", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.name);
        EXPECT_EQ(Describe(*Create(c.type, c.name)), c.expected);
    }
}

TEST_F(ConfigurationFileTest, LaterRecordsReplaceEarlierOnesWhole) {
    // For "Resistors", "*" first gives both properties load. "Parts:*" then replaces the record of
    // Part Number with annotate alone, and the specific entry writes Value twice, leaving
    // keyColumn. Names that differ only in case share one record, which keeps the spelling it was
    // first given.
    WriteFile(File(
        Entry("*", "<p name=\"Part Number\" load=\"1\"/><p name=\"Value\" load=\"1\"/>") +
        Entry("Parts:*", "<p name=\"PART NUMBER\" annotate=\"1\"/>") +
        Entry("Parts:Resistors", "<p name=\"Value\" showName=\"1\"/><p name=\"value\" keyColumn=\"1\"/>")));
    EXPECT_EQ(Describe(*Create("Parts", "Resistors")), "Part Number: annotate; Value: keyColumn");
    EXPECT_EQ(Describe(*Create("Parts", "Other")), "Part Number: annotate; Value: load");
    EXPECT_EQ(Describe(*Create("Design", "Other")), "Part Number: load; Value: load");
}

TEST_F(ConfigurationFileTest, ReadIsCalledOncePerMatchingEntryFromGeneralToSpecific) {
    class RecordingCreator final : public DataSourceConfigurationCreator {
    public:
        using DataSourceConfigurationCreator::DataSourceConfigurationCreator;
        // Mutable because Read is const, and Create calls it on a const creator.
        mutable std::vector<std::string> firsts;

    protected:
        bool Read(IDataSourceConfiguration& configuration, xmlNode* const& first) const override {
            // Records the name of the first child, which identifies the entry it came from. A null
            // pointer stands for an entry without children.
            firsts.push_back(first ? reinterpret_cast<const char*>(first->name) : "<none>");
            return DataSourceConfigurationCreator::Read(configuration, first);
        }
    };
    // The file lists the specific entry before the general one, so the expected order can come
    // only from the order of the keys in Create. "Design:*" must not be read at all.
    WriteFile(File(Entry("Parts:Resistors", "<specific/>") + Entry("Parts:*", "<typed/>") +
                   Entry("*", "<general/>") + Entry("Design:*", "<other/>") + Entry("Parts:Empty", "")));
    RecordingCreator creator(m_settings);
    creator.Create("Parts", "Resistors");
    EXPECT_EQ(creator.firsts, (std::vector<std::string>{"general", "typed", "specific"}));
    creator.firsts.clear();
    creator.Create("Parts", "Empty");
    // An entry that exists but is empty still causes a call to Read, with a null node. An override
    // must be ready for that.
    EXPECT_EQ(creator.firsts, (std::vector<std::string>{"general", "typed", "<none>"}));
}

TEST_F(ConfigurationFileTest, PropertyElementsSetFlagsOnlyFromTheExactTextOne) {
    // An expected "X:" means that the property was recorded with no flag set, as for " 1", "1 "
    // and "01", which are not trimmed or read as numbers. An empty expected text means that the
    // element was dropped for want of a name. In the nested case the inner element is ignored
    // because Read walks siblings and does not descend.
    const struct {
        const char* label;
        const char* properties;
        const char* expected;
    } cases[] = {
        {"every flag",
         "<p name=\"X\" annotate=\"1\" load=\"1\" showName=\"1\" showValue=\"1\" symbolColumn=\"1\" "
         "keyColumn=\"1\"/>",
         "X: annotate load showName showValue symbolColumn keyColumn"},
        {"attribute names in any case", "<p NAME=\"X\" LOAD=\"1\" SymbolColumn=\"1\" keycolumn=\"1\"/>",
         "X: load symbolColumn keyColumn"},
        {"values other than 1",
         "<p name=\"X\" annotate=\"\" load=\"0\" showName=\"true\" showValue=\" 1\" symbolColumn=\"1 \" "
         "keyColumn=\"01\"/>",
         "X:"},
        {"preset, reserved and others cannot be set",
         "<p name=\"X\" preset=\"1\" reserved=\"1\" other=\"1\"/>", "X:"},
        {"any element name, text and comments between", "text<!-- note --><Property name=\"X\"/>tail<?pi x?>",
         "X:"},
        {"children are not read", "<p name=\"X\"><q name=\"Inner\" load=\"1\"/></p>", "X:"},
        {"no name", "<p load=\"1\"/>", ""},
        {"empty name", "<p name=\"\" load=\"1\"/>", ""},
        {"no attributes", "<p/><p></p>", ""},
        {"character references", "<p name=\"A&amp;B &#x263A;\"/>", "A&B \xE2\x98\xBA:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round overwrites the same file; this works because Create reads it again on every
        // call.
        WriteFile(File(Entry("*", c.properties)));
        EXPECT_EQ(Describe(*Create("Parts", "Resistors")), c.expected);
    }
}

TEST_F(ConfigurationFileTest, ElementNamesIgnoreCaseButOnlyTheFirstContainersCount) {
    // The lookup follows the first extendedconfig and the first Datasources and does not go back
    // when that path holds nothing, so a later container is ignored even if it has the wanted key.
    // For a repeated key the first entry counts. Case is ignored for element names and for the
    // name attribute, but the root must still be dbc.
    const struct {
        const char* label;
        std::string file;
        const char* expected;
    } cases[] = {
        {"element names in capitals",
         "<DBC><EXTENDEDCONFIG><datasources><DATASOURCE NAME=\"*\"><p name=\"A\"/></DATASOURCE></datasources>"
         "</EXTENDEDCONFIG></DBC>",
         "A:"},
        {"second extendedconfig",
         "<dbc><extendedconfig><Datasources>" + Entry("*", "<p name=\"A\"/>") +
             "</Datasources></extendedconfig><extendedconfig><Datasources>" +
             Entry("Parts:*", "<p name=\"B\"/>") + "</Datasources></extendedconfig></dbc>",
         "A:"},
        {"second Datasources",
         "<dbc><extendedconfig><Datasources>" + Entry("*", "<p name=\"A\"/>") +
             "</Datasources><Datasources>" + Entry("Parts:*", "<p name=\"B\"/>") +
             "</Datasources></extendedconfig></dbc>",
         "A:"},
        {"first extendedconfig empty",
         "<dbc><extendedconfig/><extendedconfig><Datasources>" + Entry("*", "<p name=\"B\"/>") +
             "</Datasources></extendedconfig></dbc>",
         ""},
        {"same key twice", File(Entry("*", "<p name=\"A\"/>") + Entry("*", "<p name=\"B\"/>")), "A:"},
        {"another root element",
         "<config><extendedconfig><Datasources>" + Entry("*", "<p name=\"A\"/>") +
             "</Datasources></extendedconfig></config>",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(c.file);
        EXPECT_EQ(Describe(*Create("Parts", "Resistors")), c.expected);
    }
}

TEST_F(ConfigurationFileTest, BadFilesGiveTheDefaultsOrWhatTheirReadablePartSays) {
    const std::string valid = File(Entry("*", "<p name=\"Kept\" load=\"1\"/>"));
    // The byte order mark for little-endian UTF-16. The loop then adds a zero byte after each
    // character, which is a correct conversion only because the text is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (const char c : valid) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string flipped = valid;
    // Replaces the "e" of "Kept". The byte 0xFF cannot occur anywhere in UTF-8, so the parse has
    // to fail.
    flipped[flipped.find("Kept") + 1] = '\xFF';  // not UTF-8
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep = "<x>" + deep + "</x>";
    // The "Deep" property comes before the nesting. Expecting the defaults thus also checks that a
    // partly parsed tree is not used.
    const std::string nested = File(Entry("*", "<p name=\"Deep\"/>" + deep));
    // Each entity refers ten times to the one before it, so a9 stands for 10^9 copies of "lol", or
    // three billion characters, from a very short file.
    std::string bomb = "<!DOCTYPE dbc [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&a" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]>";
    // Placed beside config.xml, so that the relative names in the DOCTYPE cases below lead to
    // files that really exist.
    m_dir.Write("secret.xml", "<p name=\"Leaked\" load=\"1\"/>");
    // Offers two traces of being read: an entity holding the name "Leaked", and a default
    // attribute that would turn the expected "Kept:" into "Kept: load".
    m_dir.Write("evil.dtd", "<!ENTITY secret \"Leaked\"><!ATTLIST p load CDATA \"1\">");

    const struct {
        const char* label;
        std::string bytes;  // written to the file when `path` is empty
        std::string path;   // else the configured path; "-" configures no path at all
        const char* expected;
        // Separate from the expected text, since a file can load and still give the defaults, as
        // in the last case, where no key matches.
        bool loads;
    } cases[] = {
        {"no path", "", "-", kSymbolsDefaults, false},
        {"missing file", "", m_dir.File("missing.xml"), kSymbolsDefaults, false},
        {"directory", "", m_dir.MakeDir("folder.xml"), kSymbolsDefaults, false},
        {"empty file", "", "", kSymbolsDefaults, false},
        {"not XML", "Part Number = 1\n", "", kSymbolsDefaults, false},
        {"truncated", valid.substr(0, valid.size() / 2), "", kSymbolsDefaults, false},
        {"flipped byte", flipped, "", kSymbolsDefaults, false},
        {"unknown encoding",
         "<?xml version=\"1.0\" encoding=\"x-unknown\"?>" + Body(Entry("*", "<p name=\"A\"/>")), "",
         kSymbolsDefaults, false},
        {"nested too deep", nested, "", kSymbolsDefaults, false},
        {"entity bomb in an attribute", bomb + Body(Entry("*", "<p name=\"&a9;\"/>")), "", kSymbolsDefaults,
         false},
        {"entity bomb in text", bomb + Body(Entry("*", "<p name=\"X\">&a9;</p>")), "", kSymbolsDefaults,
         false},
        {"valid", valid, "", "Kept: load", true},
        {"UTF-16", utf16, "", "Kept: load", true},
        {"ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Body(Entry("*", "<p name=\"Gr\xFC\xDF\"/>")), "",
         "Gr\xC3\xBC\xC3\x9F:", true},
        {"external entity",
         "<!DOCTYPE dbc [<!ENTITY ext SYSTEM \"secret.xml\">]>" +
             Body(Entry("*", "&ext;<p name=\"Kept\" load=\"1\"/>")),
         "", "Kept: load", true},
        {"external DTD",
         "<!DOCTYPE dbc SYSTEM \"evil.dtd\">" + Body(Entry("*", "<p name=\"&secret;\"/><p name=\"Kept\"/>")),
         "", "Kept:", true},
        {"empty values and bare elements",
         File(Entry("*", "<p name=\"\" load=\"\"/><p/><p name=\"Kept\" load=\"\" annotate=\"\"/>")), "",
         "Kept:", true},
        {"nothing matches", File(Entry("Parts:*", "<p name=\"A\"/>")), "", kSymbolsDefaults, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.path.empty()) {
            WriteFile(c.bytes);
        } else {
            m_settings.configurationFile = c.path == "-" ? "" : c.path;
        }
        // Uses the symbols creator because its defaults are visible; the base creator would give
        // an empty text both for a failed load and for a file without matches.
        const ConfigurationPtr configuration = CreateSymbols();
        ASSERT_NE(configuration, nullptr);
        EXPECT_EQ(Describe(*configuration), c.expected);
        // Create copies the settings columns only after a successful load, so their absence
        // reveals a failed one.
        EXPECT_EQ(configuration->GetSettingsColumns().empty(), !c.loads);
    }
}

TEST_F(ConfigurationFileTest, ExternalEntitiesStayOutAlsoWhenTheHostAskedForSubstitution) {
    m_dir.Write("secret.xml", "<p name=\"Leaked\" load=\"1\"/>");
    WriteFile("<!DOCTYPE dbc [<!ENTITY ext SYSTEM \"secret.xml\">]>" +
              Body(Entry("*", "&ext;<p name=\"Kept\" load=\"1\"/>")));

    // First with the process-wide setting as the test finds it, then again below with substitution
    // on.
    EXPECT_EQ(Describe(*Create("Parts", "Resistors")), "Kept: load");

    // Stays in force until the end of the test, covering both the direct libxml2 parse and the
    // last call of Create.
    const HostSubstitutesEntities host;
    // The file is hostile indeed: a parse that follows the process-wide default takes the text in.
    xmlDoc* naive = xmlParseFile(m_settings.configurationFile.c_str());
    ASSERT_NE(naive, nullptr);
    xmlChar* dump = nullptr;
    int size = 0;
    xmlDocDumpMemory(naive, &dump, &size);
    // Copied into a string before the buffer is released. The dump belongs to the caller and needs
    // xmlFree, while the document has its own function.
    const std::string naiveText(reinterpret_cast<const char*>(dump), static_cast<std::size_t>(size));
    xmlFree(dump);
    xmlFreeDoc(naive);
    // Proves that the external file can be reached and would be pulled in. Without this check, the
    // last expectation could pass merely because the reference led nowhere.
    EXPECT_NE(naiveText.find("<p name=\"Leaked\""), std::string::npos) << naiveText;

    EXPECT_EQ(Describe(*Create("Parts", "Resistors")), "Kept: load");
}

// Listener is a TCP socket listening on a free loopback port; a connection that anyone makes to it
// waits in its backlog, where Accepted finds it.
class Listener {
public:
    // The port in the zeroed address stays 0, which asks the system to choose a free one. Tests
    // running side by side therefore do not compete for a fixed port.
    Listener() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The chain stops at the first step that fails. getsockname has to follow bind, as it
        // overwrites the address with the port actually chosen, and non-blocking mode lets
        // Accepted return at once when nobody has connected.
        m_ok = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
               ::listen(m_socket, 8) == 0 &&
               ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
               ::fcntl(m_socket, F_SETFL, O_NONBLOCK) == 0;
        // Converted from network byte order, because Url prints it as an ordinary number. It is
        // meaningful only if Ok returns true.
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_socket >= 0) ::close(m_socket);
    }
    // A copy would close the same descriptor twice.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Ok() const { return m_ok; }
    std::string Url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file;
    }
    bool Accepted() const {
        // The system completes connections to a listening socket by itself, so no thread has to
        // wait here while the file is parsed. One waiting connection is taken and closed per call.
        const int connection = ::accept(m_socket, nullptr, nullptr);
        // A failure of accept for some other reason also reads as no connection, which is why the
        // test checks Ok first.
        if (connection < 0) return false;
        ::close(connection);
        return true;
    }

private:
    int m_socket;
    bool m_ok = false;
    unsigned short m_port = 0;
};

TEST_F(ConfigurationFileTest, NetworkDtdsAndEntitiesAreNeverFetched) {
    const Listener listener;
    ASSERT_TRUE(listener.Ok());
    // Points both the external DTD and the entity used in the content at the listener, so that
    // fetching either one would leave a connection behind.
    WriteFile("<!DOCTYPE dbc SYSTEM \"" + listener.Url("config.dtd") + "\" [<!ENTITY ext SYSTEM \"" +
              listener.Url("entity.xml") + "\">]>" + Body(Entry("*", "&ext;<p name=\"Kept\" load=\"1\"/>")));
    // With substitution on, libxml2 has a reason to load the entity when it meets the reference;
    // the test would prove less without it.
    const HostSubstitutesEntities host;
    EXPECT_EQ(Describe(*Create("Parts", "Resistors")), "Kept: load");
    // Checked after Create has returned, when a connection made during the parse would already be
    // in the backlog. The line before shows that the file was parsed in full rather than rejected
    // early.
    EXPECT_FALSE(listener.Accepted());
}

}  // namespace
