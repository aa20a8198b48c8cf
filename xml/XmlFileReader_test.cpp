/*
 * Drives CXmlHelper::LoadXML with hostile and ordinary documents and checks three things: what it
 * returns, what it logs and what it opens. Each test writes its inputs into the fixture's
 * temporary directory, loads them by path and looks at the resulting tree or at log lines caught
 * by a temporary sink. The log sink, libxml2's defaults, its input callbacks and descriptor 2 are
 * shared by the whole process, so a test that changes one puts it back before it makes an
 * assertion that can return early.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/catalog.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include <ffsearch/host/search/Log.h>
#include <ffsearch/xml/CXmlHelper.h>
#include <ffsearch/xml/XmlFileReader.h>
#include <ffsearch/xml/XmlText.h>

namespace {

using Orrin::CXmlHelper;

// Lets DocPtr free a document on every way out of a test, including the early return of a failed
// ASSERT.
struct SDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, SDocFree>;

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Laughs gives a document whose entity l9 expands to 10^9 bytes, referenced at `where`.
std::string Laughs(const std::string& bodyWithReference) {
    // Each level holds ten references to the one below: l0 is 3 bytes, l1 30, l2 300, and so on up
    // to 3 * 10^9 for l9, while the declarations themselves stay under a kilobyte. Only expansion
    // makes the document large, so the file size limit does not catch it.
    std::string subset = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        subset +=
            "<!ENTITY l" + std::to_string(i) + " \"" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
    return "<!DOCTYPE dbc [" + subset + "]>" + bodyWithReference;
}

// Every attempt of libxml2 to open a resource through its I/O layer is recorded and fails, so
// that a fault shows as a recorded name and never as a hang on the FIFO.
std::vector<std::string> s_opened;
// Returning 1 claims every name, so libxml2 goes on to call RefuseOpen for it. The callback takes
// no user data, which is why the names go into a global.
int RecordMatch(const char* name) {
    s_opened.push_back(name != nullptr ? name : "");
    return 1;
}
void* RefuseOpen(const char* /*name*/) {
    return nullptr;
}

class XmlFileReaderTest : public ::testing::Test {
protected:
    // LoadRefused checks that `path` does not load and that the logged reason holds `reason`.
    void ExpectRefused(const std::string& path, const std::string& reason) {
        // The document passed in is not null, so the null check after the call proves that LoadXML
        // cleared the pointer and did not merely leave it alone. The test keeps its own pointer to
        // that document and frees it itself.
        std::vector<std::string> lines;
        tools::SetLogSink([&](const std::string& text, tools::ELogLevel) { lines.push_back(text); });
        xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlDoc* const sentinel = doc;
        EXPECT_FALSE(CXmlHelper::LoadXML(path, doc));
        EXPECT_EQ(doc, nullptr);
        // The sink holds a reference to the local `lines`, so it has to be removed before this
        // function returns.
        tools::SetLogSink(nullptr);
        xmlFreeDoc(sentinel);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
    }

    ffstest::TempDir m_dir;
};

TEST_F(XmlFileReaderTest, RefusesEntityBombsAndOversizedFiles) {
    // One reference to 50000 bytes fits under kXmlEntityTextLimit (65536), two do not. The
    // attribute case would reach 10^9 bytes; the case with many elements has 11 * 2 references,
    // 1100000 bytes, with no single value above 100000, so it is refused only if the sum runs over
    // the whole document.
    const std::string big(50000, 'x');
    // The padding comment is 32 bytes long, so its repeats fill exactly kMaxXmlFileBytes and the
    // 11 bytes of the dbc tags push the file over. The nested cases ask only for "entity" in the
    // reason, which leaves open whether the parser or the reader's own count refuses first.
    const struct {
        const char* label;
        std::string text;
        const char* reason;
    } cases[] = {
        {"one large entity referenced 20000 times in an attribute",
         "<!DOCTYPE dbc [<!ENTITY big \"" + big + "\">]><dbc name=\"" + Repeat("&big;", 20000) + "\"/>",
         "entity references expand"},
        {"nested entities in an attribute", Laughs("<dbc name=\"&l9;\"/>"), "entity"},
        {"nested entities in content", Laughs("<dbc>&l9;</dbc>"), "entity"},
        {"one large entity referenced in many elements",
         "<!DOCTYPE dbc [<!ENTITY big \"" + big + "\">]><dbc>" + Repeat("<p name=\"&big;\">&big;</p>", 11) +
             "</dbc>",
         "entity references expand"},
        {"an otherwise valid file over the limit",
         "<dbc>" + Repeat("<!-- padding padding padding -->", Orrin::kMaxXmlFileBytes / 32) + "</dbc>",
         "larger than"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectRefused(m_dir.Write("bomb" + std::to_string(++index) + ".xml", c.text), c.reason);
    }

    // Entities of ordinary size still read, also many of them.
    const std::string modest =
        "<!DOCTYPE dbc [<!ENTITY e \"0123456789\">]><dbc name=\"" + Repeat("&e;", 5000) + "\"/>";
    // 5000 references of 10 bytes give 50000, below the limit. The size check also shows that the
    // value is joined from all its pieces, since the tree keeps each reference as a node of its
    // own.
    xmlDoc* doc = nullptr;
    ASSERT_TRUE(CXmlHelper::LoadXML(m_dir.Write("modest.xml", modest), doc));
    const DocPtr loaded(doc);
    EXPECT_EQ(Orrin::XmlAttributeValue(xmlDocGetRootElement(doc)->properties).size(), 50000u);
}

TEST_F(XmlFileReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const std::string fifo = m_dir.File("fifo.xml");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a reader that skipped the file type check would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = m_dir.File("zero.xml");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    for (const std::string& path : {fifo, device, m_dir.MakeDir("folder.xml")}) {
        SCOPED_TRACE(path);
        ExpectRefused(path, "not a regular file");
    }
}

// A host may switch on any of libxml2's process-wide defaults; a load still opens nothing but the
// document: neither the external DTD, nor external entities (one of them a FIFO), nor a catalog.
TEST_F(XmlFileReaderTest, NoProcessWideDefaultMakesALoadOpenAnotherFile) {
    // Each side file leaves its own trace if it is used: the DTD adds an attribute to the root,
    // secret.xml brings in a "Leaked" node, and the FIFO would block whoever opens it.
    m_dir.Write("ext.dtd", "<!ELEMENT dbc ANY><!ATTLIST dbc leaked CDATA \"yes\">");
    m_dir.Write("secret.xml", "<p name=\"Leaked\"/>");
    ASSERT_EQ(::mkfifo(m_dir.File("fifo.ent").c_str(), 0600), 0);
    m_dir.Write("mapped.dtd", "<!ENTITY mapped \"Leaked\">");
    const std::string catalog =
        m_dir.Write("catalog.xml",
                    "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
                    "<public publicId=\"-//ffs//Config//EN\" uri=\"mapped.dtd\"/></catalog>");
    const std::string path =
        m_dir.Write("doc.xml",
                    "<!DOCTYPE dbc PUBLIC \"-//ffs//Config//EN\" \"ext.dtd\" [\n"
                    "<!ENTITY ext SYSTEM \"secret.xml\"><!ENTITY fifo SYSTEM \"fifo.ent\">\n"
                    "<!ENTITY % outside SYSTEM \"secret.xml\"> %outside;]>\n"
                    "<dbc>&ext;&fifo;<p name=\"Kept\"/></dbc>");

    const struct {
        const char* label;
        std::function<void()> on;
        std::function<void()> off;
    } defaults[] = {
        {"entity substitution", [] { xmlSubstituteEntitiesDefault(1); },
         [] { xmlSubstituteEntitiesDefault(0); }},
        {"external DTD loading", [] { xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS; },
         [] { xmlLoadExtDtdDefaultValue = 0; }},
        {"validation", [] { xmlDoValidityCheckingDefaultValue = 1; },
         [] { xmlDoValidityCheckingDefaultValue = 0; }},
        {"pedantic parsing", [] { xmlPedanticParserDefault(1); }, [] { xmlPedanticParserDefault(0); }},
        {"keeping blanks", [] { xmlKeepBlanksDefault(1); }, [] { xmlKeepBlanksDefault(0); }},
        {"entity debugging", [] { xmlParserDebugEntities = 1; }, [] { xmlParserDebugEntities = 0; }},
        {"catalogs",
         [&] {
             xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL);
             xmlLoadCatalog(catalog.c_str());
         },
         [] { xmlCatalogCleanup(); }},
    };
    // The callbacks are registered after the default is switched on, so only what the load itself
    // opens is recorded. They are popped, and the default is switched off, before the first
    // ASSERT, so a failure does not carry over into later tests.
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.label);
        d.on();
        s_opened.clear();
        xmlRegisterInputCallbacks(RecordMatch, RefuseOpen, nullptr, nullptr);
        xmlDoc* doc = nullptr;
        const bool loaded = CXmlHelper::LoadXML(path, doc);
        xmlPopInputCallbacks();
        d.off();
        const DocPtr owner(doc);
        // The list is empty even though doc.xml was read, so the document itself must not come
        // through libxml2's I/O layer either.
        EXPECT_EQ(s_opened, std::vector<std::string>());
        ASSERT_TRUE(loaded);
        xmlNode* const root = xmlDocGetRootElement(doc);
        EXPECT_EQ(root->properties, nullptr);  // no default attribute from the external DTD
        EXPECT_EQ(CXmlHelper::GetNode(root->children, "p", "Leaked"), nullptr);
        EXPECT_NE(CXmlHelper::GetNode(root->children, "p", "Kept"), nullptr);
    }
    xmlKeepBlanksDefault(0);
}

// The parser's messages reach the log once per load, first error first, and never standard error.
TEST_F(XmlFileReaderTest, ParserMessagesAreLoggedInOneLineAndNeverPrinted) {
    const std::string broken = m_dir.Write("broken.xml", "<dbc>\n<a>\n</b>\n</c>\n</dbc>\n");
    const std::string newer = m_dir.Write("newer.xml", "<?xml version=\"1.1\"?>\n<dbc/>\n");
    const std::string clean = m_dir.Write("clean.xml", "<dbc/>");

    std::vector<std::string> lines;
    tools::SetLogSink([&](const std::string& text, tools::ELogLevel) { lines.push_back(text); });
    const std::string captured = m_dir.File("stderr.txt");
    // Redirecting the descriptor catches direct writes as well as stdio output; stderr is flushed
    // before the descriptor is restored so that buffered text still lands in the file.
    const int saved = ::dup(2);
    const int sink = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(sink, 2);
    xmlDoc* doc = nullptr;
    const bool brokenLoaded = CXmlHelper::LoadXML(broken, doc);
    bool newerLoaded = true;
    for (int i = 0; i < 3; ++i) {  // once per data source
        // Once a load has failed, the && skips the remaining ones and `doc` stays null, which
        // xmlFreeDoc accepts.
        doc = nullptr;
        newerLoaded = newerLoaded && CXmlHelper::LoadXML(newer, doc);
        xmlFreeDoc(doc);
    }
    doc = nullptr;
    const bool cleanLoaded = CXmlHelper::LoadXML(clean, doc);
    xmlFreeDoc(doc);
    ::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(sink);
    tools::SetLogSink(nullptr);

    EXPECT_FALSE(brokenLoaded);
    EXPECT_TRUE(newerLoaded);
    EXPECT_TRUE(cleanLoaded);
    EXPECT_EQ(ffstest::ReadFile(captured), "");
    // One line comes from the broken file, one from all three loads of the newer file together and
    // none from the clean one, so a repeated message must not be logged again.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("'" + broken + "' not loaded: line 3: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("'" + newer + "': line 1: warning: "), std::string::npos) << lines[1];
    EXPECT_EQ(xmlStructuredError, nullptr);  // the thread's own handlers are back
}

}  // namespace
