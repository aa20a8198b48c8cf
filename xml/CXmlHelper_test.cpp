/*
 * Exercises the XML helper against real files in a temporary folder, checking both the trees it
 * builds and the bytes it writes. The tests build a document with the Set functions, with libxml2
 * directly or by parsing text, then often save it, load it again and search or dump the result.
 * Ownership shapes most of them: a document given to SaveXML with a non-empty path is freed by
 * that call, so a tree held by a DocPtr is released first. Some tests change process-wide state
 * such as resource limits, signal handling or libxml2 defaults, and put it back before going on.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include <ffsearch/xml/CXmlHelper.h>

namespace {

using Orrin::CXmlHelper;

// Deleter that lets a unique_ptr own a whole document. Node pointers taken from the tree do not
// own anything and dangle once the DocPtr goes.
struct SDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, SDocFree>;

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

std::string NameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

std::string Prop(xmlNode* node, const char* attribute) {
    xmlChar* value = xmlGetProp(node, X(attribute));
    const std::string text = value ? reinterpret_cast<const char*>(value) : "<none>";
    xmlFree(value);
    return text;
}

// Counts child nodes of whatever kind, so stray text and comments count as well as elements. That
// is what lets the tests notice blank text nodes.
int CountChildren(const xmlNode* parent) {
    int count = 0;
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) ++count;
    return count;
}

// Nested gives a document of `depth` nested elements.
std::string Nested(int depth) {
    // Opens all the elements before closing them: depth 2 gives "<a><a></a></a>".
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

class XmlHelperTest : public ::testing::Test {
protected:
    // Load writes `text` to a file and loads it with LoadXML; fails the test when it does not load.
    DocPtr Load(const std::string& text) {
        const std::string path = m_dir.Write("doc.xml", text);
        xmlDoc* doc = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, so a failed load
        // comes back as a null DocPtr and callers assert on it before touching the tree.
        EXPECT_TRUE(CXmlHelper::LoadXML(path, doc)) << text;
        return DocPtr(doc);
    }

    xmlNode* Root(const DocPtr& doc) { return xmlDocGetRootElement(doc.get()); }

    ffstest::TempDir m_dir;
};

TEST_F(XmlHelperTest, LoadXMLLeavesDocUntouchedWhenThereIsNoFile) {
    // A real document rather than null, so that "left untouched" can be told from "set to null".
    const DocPtr sentinel(xmlNewDoc(X("1.0")));
    const struct {
        const char* label;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing file", m_dir.File("missing.xml")},
        {"missing folder", m_dir.File("nowhere/doc.xml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The raw pointer only borrows the sentinel. LoadXML overwrites its argument without
        // freeing it, so the DocPtr stays the one owner.
        xmlDoc* doc = sentinel.get();
        EXPECT_FALSE(CXmlHelper::LoadXML(c.path, doc));
        EXPECT_EQ(doc, sentinel.get());
    }
}

TEST_F(XmlHelperTest, LoadXMLNullsDocWhenTheFileDoesNotParse) {
    const DocPtr sentinel(xmlNewDoc(X("1.0")));
    // These files exist, so LoadXML gets past its check of the path and assigns the reader's null
    // result. The 5000 levels of the last case are far beyond kMaxDepth, which is 256.
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not xml", "Part Number=1\n"},
        {"truncated", "<?xml version=\"1.0\"?><dbc><extendedconfig><Datasources><Datas"},
        {"unclosed", "<dbc><extendedconfig></dbc>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><dbc/>"},
        {"nested too deep", Nested(5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = m_dir.Write("bad.xml", c.bytes);
        xmlDoc* doc = sentinel.get();
        EXPECT_FALSE(CXmlHelper::LoadXML(path, doc));
        EXPECT_EQ(doc, nullptr);
    }
    // A folder does exist on disk, so it is not handled like a missing file: the reader refuses it
    // and the pointer becomes null.
    SCOPED_TRACE("directory");
    xmlDoc* doc = sentinel.get();
    EXPECT_FALSE(CXmlHelper::LoadXML(m_dir.MakeDir("folder.xml"), doc));
    EXPECT_EQ(doc, nullptr);
}

TEST_F(XmlHelperTest, LoadXMLDropsBlankTextAndReadsOtherEncodings) {
    // With blank text kept, the root would have three children: the text before the element, the
    // element and the text after it. Only the element may remain.
    const DocPtr doc = Load("<dbc>\n  <extendedconfig/>\n</dbc>\n");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(Root(doc)->children, nullptr);
    EXPECT_EQ(Root(doc)->children->type, XML_ELEMENT_NODE);
    EXPECT_EQ(CountChildren(Root(doc)), 1);

    // libxml2 holds text as UTF-8 whatever the file declared, so each of the two Latin-1 bytes is
    // expected back as a two-byte sequence.
    const DocPtr latin1 = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><dbc name=\"Gr\xFC\xDF\"/>");
    ASSERT_NE(latin1, nullptr);
    EXPECT_EQ(Prop(Root(latin1), "name"), "Gr\xC3\xBC\xC3\x9F");

    // UTF-16 little endian with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    // An ASCII character in UTF-16 little endian is its own byte followed by a zero byte, so "<"
    // becomes 3C 00.
    for (const char c : std::string("<dbc name=\"x\"/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const DocPtr wide = Load(utf16);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Prop(Root(wide), "name"), "x");
}

TEST_F(XmlHelperTest, LoadXMLNeverExpandsExternalEntities) {
    // Written to the same folder as the document, so that the relative system identifier would
    // resolve if the entity were ever opened.
    m_dir.Write("secret.xml", "<p name=\"Leaked\"/>");
    const std::string text =
        "<!DOCTYPE dbc [<!ENTITY ext SYSTEM \"secret.xml\">]>\n"
        "<dbc>&ext;<p name=\"Kept\"/></dbc>";
    // As if the host had turned entity substitution on process-wide.
    const int previous = xmlSubstituteEntitiesDefault(1);
    const DocPtr doc = Load(text);
    // Restored before the first fatal assertion, so that a failure cannot leave the process-wide
    // default switched on for later tests.
    xmlSubstituteEntitiesDefault(previous);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(CXmlHelper::GetNode(Root(doc)->children, "p", "Leaked"), nullptr);
    // Finding the element after the reference shows that the content was read, so the null above
    // does not merely come from an empty tree.
    EXPECT_NE(CXmlHelper::GetNode(Root(doc)->children, "p", "Kept"), nullptr);
}

TEST_F(XmlHelperTest, SaveXMLWritesIndentedUtf8AndAlwaysFreesTheDocument) {
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    // A document may be passed as a node because libxml2 gives both structures the same leading
    // fields. Starting there makes the first segment the root element.
    xmlNode* level = CXmlHelper::SetPath(reinterpret_cast<xmlNode*>(doc), "dbc.extendedconfig");
    CXmlHelper::SetNode(level, "Datasource", "Gr\xC3\xBC\xC3\x9F");
    const std::string path = m_dir.File("saved.xml");
    EXPECT_TRUE(CXmlHelper::SaveXML(path, doc));
    EXPECT_EQ(doc, nullptr);
    const std::string written = ffstest::ReadFile(path);
    EXPECT_NE(written.find("encoding=\"UTF-8\""), std::string::npos) << written;
    // A line break and two spaces before the second level show that the output is indented.
    EXPECT_NE(written.find("\n  <extendedconfig>"), std::string::npos) << written;
    EXPECT_NE(written.find("name=\"Gr\xC3\xBC\xC3\x9F\""), std::string::npos) << written;

    // A folder that does not exist: the write fails, the document is freed all the same.
    doc = xmlNewDoc(X("1.0"));
    CXmlHelper::SetNode(reinterpret_cast<xmlNode*>(doc), "dbc");
    EXPECT_FALSE(CXmlHelper::SaveXML(m_dir.File("nowhere/saved.xml"), doc));
    EXPECT_EQ(doc, nullptr);

    // Nothing to write, or nowhere to write it: nothing is freed.
    xmlDoc* none = nullptr;
    EXPECT_FALSE(CXmlHelper::SaveXML(path, none));
    DocPtr kept(xmlNewDoc(X("1.0")));
    xmlDoc* raw = kept.get();
    // The DocPtr still owns this document, so freeing it here would free it twice at the end of
    // the test.
    EXPECT_FALSE(CXmlHelper::SaveXML("", raw));
    EXPECT_EQ(raw, kept.get());
}

// Configuration gives a configuration document of `properties` property elements.
xmlDoc* Configuration(int properties) {
    // The caller owns the result and normally hands it to SaveXML, which frees it. The number of
    // properties sets the size of the file: 20 stay small, 300 take more than 4096 bytes.
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    xmlNode* entry = CXmlHelper::SetNode(
        CXmlHelper::SetPath(reinterpret_cast<xmlNode*>(doc), "dbc.extendedconfig.Datasources"), "Datasource",
        "Parts:*");
    // Each name is different, so SetNode appends a new element every time instead of returning an
    // earlier one.
    for (int i = 0; i < properties; ++i)
        xmlSetProp(CXmlHelper::SetNode(entry, "Property", "Property " + std::to_string(i)), X("load"),
                   X("1"));
    return doc;
}

// Entries gives the names in `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// SaveFailsAndKeeps saves a document larger than the file system in `folder` takes over the file
// config.xml there, and checks that the save fails and leaves the old file and nothing else.
void SaveFailsAndKeeps(const std::string& folder, const std::string& old) {
    // Listed before the save, so that a temporary file left behind shows up as a difference
    // afterwards.
    const std::vector<std::string> before = Entries(folder);
    xmlDoc* doc = Configuration(300);
    EXPECT_FALSE(CXmlHelper::SaveXML(folder + "/config.xml", doc));
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(ffstest::ReadFile(folder + "/config.xml"), old);
    EXPECT_EQ(Entries(folder), before);
}

TEST_F(XmlHelperTest, SaveXMLReplacesTheFileWholeOrNotAtAll) {
    xmlDoc* doc = Configuration(20);
    const std::string path = m_dir.File("config.xml");
    ASSERT_TRUE(CXmlHelper::SaveXML(path, doc));
    const std::string old = ffstest::ReadFile(path);
    ASSERT_GT(old.size(), 900u);
    // An explicit mode, because a newly created file would otherwise take its mode from the
    // defaults and the umask. The check after the replacement looks for exactly this one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // The target is relative and is resolved from the folder that holds the link, so it names the
    // file just saved.
    ASSERT_EQ(::symlink("config.xml", m_dir.File("link.xml").c_str()), 0);

    {
        // The file size limit stops the write part way, as a full disk would.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit is lowered. The hard limit stays, since an unprivileged process
        // could not raise it again.
        const struct rlimit small = {4096, saved.rlim_max};
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // turns into an ordinary write error that SaveXML can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        SaveFailsAndKeeps(m_dir.Path(), old);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The signal is handled as before only once the limit is lifted, so no write in between
        // can meet the limit with the default action in force.
        std::signal(SIGXFSZ, handler);
    }

    // Through the link: the link stays a link, the file it names is replaced and keeps its mode.
    doc = Configuration(300);
    ASSERT_TRUE(CXmlHelper::SaveXML(m_dir.File("link.xml"), doc));
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it and report the file behind it.
    ASSERT_EQ(::lstat(m_dir.File("link.xml").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // The same 300 properties failed under the 4096 byte limit above. A larger result confirms
    // that the limit was really what stopped that save.
    EXPECT_GT(ffstest::ReadFile(path).size(), 4096u);
    EXPECT_EQ(Entries(m_dir.Path()), (std::vector<std::string>{"config.xml", "link.xml"}));

    // What is not a regular file is not replaced.
    m_dir.MakeDir("folder.xml");
    doc = Configuration(1);
    EXPECT_FALSE(CXmlHelper::SaveXML(m_dir.File("folder.xml"), doc));
    EXPECT_TRUE(boost::filesystem::is_directory(m_dir.File("folder.xml")));
    EXPECT_EQ(Entries(m_dir.Path()), (std::vector<std::string>{"config.xml", "folder.xml", "link.xml"}));

    // A name as long as a folder entry may be still leaves room for the new file's.
    doc = Configuration(1);
    // 255 bytes is the usual longest file name on Linux, so the name of the temporary file cannot
    // simply be this one with a suffix added.
    EXPECT_TRUE(CXmlHelper::SaveXML(m_dir.File(std::string(255, 'n')), doc));
}

// A full file system, where the test may make one: a small tmpfs in a mount namespace of the test
// process's own, so that nothing outside it sees the mount.
TEST_F(XmlHelperTest, SaveXMLOnAFullFileSystemLeavesTheOldFile) {
    const std::string folder = m_dir.MakeDir("small");
    // The order matters. The process first gets its own mount namespace, then makes its mounts
    // private so that nothing propagates back, and only then mounts the tmpfs. These steps need
    // privileges, so the test is skipped where one of them is refused.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    xmlDoc* doc = Configuration(20);
    ASSERT_TRUE(CXmlHelper::SaveXML(folder + "/config.xml", doc));
    const std::string old = ffstest::ReadFile(folder + "/config.xml");
    {
        // Fill what is left.
        std::ofstream filler(folder + "/filler", std::ios::binary);
        // Flushing each block makes a full file system show in the stream state at once, which
        // ends the loop instead of leaving data in the buffer.
        const std::string block(1024, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    // The filler file is in the listing both before and after the save, so it does not disturb the
    // comparison.
    SaveFailsAndKeeps(folder, old);
    // A lazy unmount takes the mount out of the tree even if something in it is still open.
    EXPECT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0);
}

TEST_F(XmlHelperTest, GetNodeSearchesTheNodeAndItsFollowingSiblings) {
    const DocPtr doc = Load("<DBC><!-- note --><a/><b/><B name=\"x\"/></DBC>");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(CXmlHelper::GetNode(Root(doc), "dbc"), Root(doc));
    xmlNode* first = Root(doc)->children;  // the comment
    ASSERT_EQ(first->type, XML_COMMENT_NODE);
    xmlNode* b = CXmlHelper::GetNode(first, "b");
    ASSERT_NE(b, nullptr);
    // The children are the comment, a, b and B, so two steps from the comment lead to b. The later
    // B matches the tag too, but the first match wins.
    EXPECT_EQ(b, first->next->next);
    EXPECT_EQ(CXmlHelper::GetNode(b->next, "a"), nullptr);  // earlier siblings are not searched
    // libxml2 names comment nodes "comment", so only the check of the node type keeps this search
    // from returning one.
    EXPECT_EQ(CXmlHelper::GetNode(first, "comment"), nullptr);
    EXPECT_EQ(CXmlHelper::GetNode(nullptr, "dbc"), nullptr);
    EXPECT_EQ(CXmlHelper::GetNode(nullptr, "dbc", "x"), nullptr);
}

TEST_F(XmlHelperTest, GetNodeMatchesTheNameAttributeExactly) {
    const DocPtr doc = Load(
        "<!DOCTYPE r [<!ENTITY mid \"MID\">]>"
        "<r><e other=\"Parts\"/><e NAME=\"Parts\" id=\"1\"/><e name=\"parts\" id=\"2\"/>"
        "<e name=\"Parts:*\" id=\"3\"/><e name=\"A&mid;B\" id=\"4\"/><e name=\"\" id=\"5\"/></r>");
    ASSERT_NE(doc, nullptr);
    xmlNode* first = Root(doc)->children;
    // The first element is passed over because its attribute is not called "name", while NAME
    // counts since attribute names ignore case. Values are compared whole and with case: AMIDB
    // matches the value containing the entity's text, and A, the part before the reference,
    // matches nothing.
    const struct {
        const char* name;
        const char* id;  // null: no match
    } cases[] = {
        {"Parts", "1"},      {"parts", "2"}, {"PARTS", nullptr}, {"Parts:*", "3"},
        {"Parts:", nullptr}, {"AMIDB", "4"}, {"A", nullptr},     {"", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xmlNode* found = CXmlHelper::GetNode(first, "E", c.name);
        if (c.id == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(Prop(found, "id"), c.id);
        }
    }
}

TEST_F(XmlHelperTest, GetNodeSurvivesMissingNamesAndValues) {
    // Trees built by hand may hold what no parser makes: attributes without a value node and
    // nodes without a name.
    const DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = xmlNewNode(nullptr, X("r"));
    xmlDocSetRootElement(doc.get(), root);
    xmlNode* unnamed = xmlNewChild(root, nullptr, X("e"), nullptr);
    // The document has no dictionary, so the node owns its name and it can be freed. Setting the
    // pointer to null keeps xmlFreeDoc from freeing it again.
    xmlFree(const_cast<xmlChar*>(unnamed->name));
    unnamed->name = nullptr;
    xmlNode* valueless = xmlNewChild(root, nullptr, X("e"), nullptr);
    // A null value makes an attribute without a text child, which the next assertion confirms.
    xmlAttr* bare = xmlNewProp(valueless, X("name"), nullptr);
    ASSERT_EQ(bare->children, nullptr);
    xmlNode* nameless = xmlNewChild(root, nullptr, X("e"), nullptr);
    xmlAttr* noName = xmlNewProp(nameless, X("id"), X("1"));
    xmlFree(const_cast<xmlChar*>(noName->name));
    noName->name = nullptr;

    // The unnamed element comes first but matches no tag, so the search moves on to the next one.
    EXPECT_EQ(CXmlHelper::GetNode(root->children, "e"), valueless);
    EXPECT_EQ(CXmlHelper::GetNode(root->children, "e", "x"), nullptr);
    // An attribute without a value node reads as the empty string, so it matches "" here and also
    // in SetNode below.
    EXPECT_EQ(CXmlHelper::GetNode(root->children, "e", ""), valueless);
    EXPECT_EQ(CXmlHelper::SetNode(root, "e"), valueless);
    EXPECT_EQ(CXmlHelper::SetNode(root, "e", ""), valueless);
}

TEST_F(XmlHelperTest, GetPathEntersOnlyTheFirstElementOfEachLevel) {
    const DocPtr doc = Load(
        "<DBC><extendedconfig><Datasources><Datasource name=\"Parts:*\" id=\"1\"/></Datasources>"
        "<Datasources><Datasource name=\"*\" id=\"2\"/></Datasources></extendedconfig>"
        "<extendedconfig><Datasources><Datasource name=\"*\" id=\"3\"/></Datasources></extendedconfig>"
        "</DBC>");
    ASSERT_NE(doc, nullptr);
    const std::string path = "dbc.extendedconfig.Datasources.Datasource";
    xmlNode* typed = CXmlHelper::GetPath(Root(doc), path, "Parts:*");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(Prop(typed, "id"), "1");
    // The entries named "*" sit under the second Datasources and the second extendedconfig. The
    // path enters only the first of each, so neither is reached.
    EXPECT_EQ(CXmlHelper::GetPath(Root(doc), path, "*"), nullptr);
    // The last segment must also match on its name attribute, and extendedconfig has none.
    EXPECT_EQ(CXmlHelper::GetPath(Root(doc), "dbc.extendedconfig", "anything"), nullptr);
    EXPECT_EQ(CXmlHelper::GetPath(Root(doc), "dbc.missing.Datasource", "*"), nullptr);
    EXPECT_EQ(CXmlHelper::GetPath(Root(doc)->children, path, "Parts:*"), nullptr);  // starts below the root
    EXPECT_EQ(CXmlHelper::GetPath(nullptr, path, "*"), nullptr);
}

TEST_F(XmlHelperTest, SetNodeReusesAMatchingChildOrAppendsOne) {
    const DocPtr doc = Load("<r><e NAME=\"Parts\"/><e name=\"Symbols\"/><f/></r>");
    ASSERT_NE(doc, nullptr);
    xmlNode* root = Root(doc);
    xmlNode* upperName = root->children;
    xmlNode* symbols = upperName->next;

    EXPECT_EQ(CXmlHelper::SetNode(root, "E"), upperName);
    // Unlike GetNode, SetNode ignores case in the value, so it reuses this element instead of
    // adding a near duplicate.
    EXPECT_EQ(CXmlHelper::SetNode(root, "e", "SYMBOLS"), symbols);
    EXPECT_EQ(CountChildren(root), 3);

    // "NAME" in capitals is not the attribute "name": a new element is made.
    xmlNode* parts = CXmlHelper::SetNode(root, "e", "Parts");
    ASSERT_NE(parts, nullptr);
    EXPECT_NE(parts, upperName);
    EXPECT_EQ(root->last, parts);
    EXPECT_EQ(NameOf(parts), "e");
    EXPECT_EQ(Prop(parts, "name"), "Parts");
    EXPECT_EQ(CountChildren(root), 4);

    xmlNode* g = CXmlHelper::SetNode(root, "g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(root->last, g);
    // A node fresh from xmlNewNode belongs to no document. Adding it to the parent is what sets
    // this pointer.
    EXPECT_EQ(g->doc, doc.get());
    EXPECT_EQ(CXmlHelper::SetNode(nullptr, "g"), nullptr);
    EXPECT_EQ(CXmlHelper::SetNode(nullptr, "g", "x"), nullptr);
}

// A saver may name elements after data it holds; what could not be read back after SaveXML is
// never created, so one bad name cannot cost the whole file.
TEST_F(XmlHelperTest, SetNodeCreatesNothingThatWouldNotReadBack) {
    DocPtr owner(xmlNewDoc(X("1.0")));
    xmlNode* const docNode = reinterpret_cast<xmlNode*>(owner.get());
    xmlNode* root = CXmlHelper::SetNode(docNode, "config");
    ASSERT_NE(root, nullptr);
    // A text node is neither an element nor a document, so it serves below as a parent that must
    // take no children.
    xmlNode* text = xmlAddChild(root, xmlNewDocText(owner.get(), X("text")));
    ASSERT_NE(text, nullptr);

    // The NUL case gives its length explicitly, as the string would otherwise end at the NUL.
    // libxml2 would see just "a" there, a valid name, so the check has to cover the whole
    // std::string.
    const struct {
        const char* label;
        xmlNode* parent;
        std::string tag;
    } refused[] = {
        {"empty name", root, ""},
        {"space in the name", root, "Part Number"},
        {"leading digit", root, "1x"},
        {"not UTF-8", root, "Gr\xFC\xDF"},
        {"stray continuation bytes", root, "\xA3\x9A"},
        {"overlong form", root, "a\xC1\x81"},
        {"no namespace name", root, "a:b:1c"},
        {"empty prefix", root, ":a"},
        {"embedded NUL", root, std::string("a\0b", 3)},
        {"second root element", docNode, "dbc"},
        {"below a text node", text, "p"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CXmlHelper::SetNode(c.parent, c.tag), nullptr);
        EXPECT_EQ(CXmlHelper::SetNode(c.parent, c.tag, "x"), nullptr);
    }
    for (const std::string& name :
         {std::string("Parts:Widerst\xE4nde"), std::string("\xA3\x9A"), std::string("\xED\xA0\x80"),
          std::string("a\x01z"), std::string("a\0z", 3)}) {
        SCOPED_TRACE(name);
        // The tag is valid here, so each refusal comes from the check of the name value, which
        // runs before the element is created.
        EXPECT_EQ(CXmlHelper::SetNode(root, "Datasource", name), nullptr);
    }
    // The one child is the text node added above, so no refused call left an element behind.
    EXPECT_EQ(CountChildren(root), 1);
    EXPECT_EQ(CountChildren(docNode), 1);
    EXPECT_EQ(CXmlHelper::SetNode(docNode, "CONFIG"), root);  // the one root is still found
    // The first segment is created before the empty one is refused, so a dbc element stays under
    // the root. The check after reloading looks for it.
    EXPECT_EQ(CXmlHelper::SetPath(root, "dbc..Datasources"), nullptr);
    EXPECT_EQ(CXmlHelper::SetPath(root, ".dbc"), nullptr);

    // Names and values that XML allows are made as before.
    ASSERT_NE(CXmlHelper::SetNode(root, "Gr\u00F6\u00DFe"), nullptr);
    // Markup characters must be escaped, and a literal tab or line break in an attribute value
    // would be read back as a space. The exact match after reloading shows that all of them
    // survive.
    const std::string awkward = "Parts:Widerst\u00E4nde <&\"'>\t\n";
    ASSERT_NE(CXmlHelper::SetNode(root, "Datasource", awkward), nullptr);

    const std::string path = m_dir.File("kept.xml");
    // SaveXML frees the document, so the DocPtr has to give it up first.
    xmlDoc* doc = owner.release();
    ASSERT_TRUE(CXmlHelper::SaveXML(path, doc));
    xmlDoc* loaded = nullptr;
    ASSERT_TRUE(CXmlHelper::LoadXML(path, loaded));
    const DocPtr reread(loaded);
    EXPECT_EQ(NameOf(Root(reread)), "config");
    EXPECT_NE(CXmlHelper::GetNode(Root(reread)->children, "dbc"), nullptr);  // the level above the gap
    EXPECT_NE(CXmlHelper::GetNode(Root(reread)->children, "Gr\u00F6\u00DFe"), nullptr);
    EXPECT_NE(CXmlHelper::GetNode(Root(reread)->children, "Datasource", awkward), nullptr);
}

// A name with a prefix that the reader binds reads back as another element; it is refused when
// set, so that SaveXML never has to refuse the whole document for it.
TEST_F(XmlHelperTest, SetNodeRefusesPrefixedNamesThatReadBackAsOthers) {
    // Only an actual prefix is refused: "xmlns" and "xml" without a colon are plain names. The
    // comparison is case-sensitive, so "XML:a" is an ordinary undeclared prefix like "free:p".
    const struct {
        const char* tag;
        bool created;
    } cases[] = {
        {"xml:space", false}, {"xml:s", false},   {"xml:lang", false},
        {"xmlns:a", false},   {"bound:p", false},  // the root declares the prefix "bound"
        {"free:p", true},     {"XML:a", true},    {"xmlns", true},
        {"xml", true},        {"xmlfoo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        xmlDoc* doc = xmlNewDoc(X("1.0"));
        xmlNode* const docNode = reinterpret_cast<xmlNode*>(doc);
        xmlNode* const root = CXmlHelper::SetNode(docNode, "dbc");
        ASSERT_NE(xmlNewNs(root, X("urn:bound"), X("bound")), nullptr);
        EXPECT_EQ(CXmlHelper::SetNode(root, c.tag) != nullptr, c.created);
        // The element made by the line above has no name attribute, so this call appends a second
        // one. SetPath then enters the first, which is why p is looked for under the first match
        // at the end.
        EXPECT_EQ(CXmlHelper::SetNode(root, c.tag, "x") != nullptr, c.created);
        EXPECT_EQ(CXmlHelper::SetPath(docNode, std::string("dbc.") + c.tag + ".p") != nullptr, c.created);
        const std::string path = m_dir.File("prefixed.xml");
        // The save must succeed for the refused names too, since nothing of them entered the tree.
        ASSERT_TRUE(CXmlHelper::SaveXML(path, doc));
        xmlDoc* loaded = nullptr;
        ASSERT_TRUE(CXmlHelper::LoadXML(path, loaded));
        const DocPtr reread(loaded);
        EXPECT_EQ(CXmlHelper::GetPath(Root(reread), std::string("dbc.") + c.tag, "x") != nullptr, c.created);
        const xmlNode* const element = CXmlHelper::GetNode(Root(reread)->children, c.tag);
        ASSERT_EQ(element != nullptr, c.created);
        if (element != nullptr) {
            EXPECT_NE(CXmlHelper::GetNode(element->children, "p"), nullptr);
        }
    }
}

TEST_F(XmlHelperTest, SetPathBuildsWhatGetPathFindsAfterSaving) {
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    xmlNode* const docNode = reinterpret_cast<xmlNode*>(doc);
    xmlNode* sources = CXmlHelper::SetPath(docNode, "dbc.extendedconfig.Datasources");
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(NameOf(sources), "Datasources");
    EXPECT_EQ(NameOf(xmlDocGetRootElement(doc)), "dbc");
    EXPECT_EQ(CXmlHelper::SetPath(docNode, "DBC.extendedconfig.datasources"), sources);
    // A trailing dot adds no empty segment: SetPath stops when the dot is the last character and
    // returns the level it has reached.
    EXPECT_EQ(CXmlHelper::SetPath(docNode, "dbc.extendedconfig.Datasources."), sources);
    EXPECT_EQ(CountChildren(docNode), 1);
    EXPECT_EQ(CXmlHelper::SetPath(nullptr, "dbc"), nullptr);

    xmlNode* entry = CXmlHelper::SetNode(sources, "Datasource", "Parts:*");
    xmlNode* property = CXmlHelper::SetNode(entry, "Property", "Part Number");
    xmlSetProp(property, X("load"), X("1"));

    const std::string path = m_dir.File("round.xml");
    ASSERT_TRUE(CXmlHelper::SaveXML(path, doc));
    xmlDoc* loaded = nullptr;
    ASSERT_TRUE(CXmlHelper::LoadXML(path, loaded));
    const DocPtr reread(loaded);
    xmlNode* found =
        CXmlHelper::GetPath(Root(reread), "dbc.extendedconfig.Datasources.Datasource", "Parts:*");
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->children, nullptr);
    // The first child is the property itself, although the file is indented, because loading drops
    // the blank text.
    EXPECT_EQ(Prop(found->children, "load"), "1");
}

TEST_F(XmlHelperTest, SetNodeNestsNoDeeperThanTheReaderAccepts) {
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    std::string path = "a";
    // Starts from one segment and adds 255 more, which gives 256 levels, exactly kMaxDepth. The
    // elements tried below it would be at level 257.
    for (int level = 1; level < CXmlHelper::kMaxDepth; ++level) path += ".a";
    xmlNode* deepest = CXmlHelper::SetPath(reinterpret_cast<xmlNode*>(doc), path);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(CXmlHelper::SetNode(deepest, "b"), nullptr);
    EXPECT_EQ(CXmlHelper::SetNode(deepest, "b", "x"), nullptr);

    const std::string file = m_dir.File("deep.xml");
    ASSERT_TRUE(CXmlHelper::SaveXML(file, doc));
    xmlDoc* loaded = nullptr;
    ASSERT_TRUE(CXmlHelper::LoadXML(file, loaded));
    const DocPtr reread(loaded);
    int depth = 0;
    // Following first children counts the levels only because no blank text node comes before a
    // nested element.
    for (const xmlNode* level = Root(reread); level != nullptr; level = level->children) ++depth;
    EXPECT_EQ(depth, CXmlHelper::kMaxDepth);
}

// Dump gives the tree below the document node, DTD left out, as written without indentation.
std::string Dump(xmlDoc* doc) {
    // Without a declared encoding libxml2 writes characters beyond ASCII as references: the same
    // form for every document, whatever it declared.
    const xmlChar* const encoding = doc->encoding;
    doc->encoding = nullptr;
    xmlBuffer* buffer = xmlBufferCreate();
    for (xmlNode* node = doc->children; node != nullptr; node = node->next) {
        // The DTD is left out because SaveXML drops some of its declarations, so it may differ
        // between documents whose content is the same.
        if (node->type != XML_DTD_NODE) xmlNodeDump(buffer, doc, node, 0, 0);
    }
    const std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    // Put back because the document still owns this string and frees it later, and because Dump
    // must leave the document as it found it.
    doc->encoding = encoding;
    return text;
}

// Trees built with libxml2 directly may hold what no reader takes back; SaveXML then writes nothing.
TEST_F(XmlHelperTest, SaveXMLRefusesATreeThatWouldNotReadBack) {
    // These trees are built with libxml2 calls, since SetNode would refuse to create them and the
    // check inside SaveXML would never be reached.
    const struct {
        const char* label;
        std::function<void(xmlNode*)> build;
    } cases[] = {
        {"nested too deep",
         [](xmlNode* root) {
             // Each pass makes the new child the next parent. With the root at level 1, the 266
             // added elements reach level 267, past the limit of 256.
             for (int level = 0; level < CXmlHelper::kMaxDepth + 10; ++level)
                 root = xmlNewChild(root, nullptr, X("a"), nullptr);
         }},
        {"an element name that is no XML name",
         [](xmlNode* root) { xmlNewChild(root, nullptr, X("1 bad"), nullptr); }},
        {"text that is not UTF-8", [](xmlNode* root) { xmlAddChild(root, xmlNewText(X("Gr\xFC\xDF"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        xmlDoc* doc = xmlNewDoc(X("1.0"));
        xmlNode* root = xmlNewNode(nullptr, X("dbc"));
        xmlDocSetRootElement(doc, root);
        c.build(root);
        const std::string path = m_dir.File(std::string(c.label) + ".xml");
        EXPECT_FALSE(CXmlHelper::SaveXML(path, doc));
        EXPECT_EQ(doc, nullptr);
        // The path is new for each label, so an existing file could only come from the refused
        // save.
        EXPECT_FALSE(boost::filesystem::exists(path));
    }
}

TEST_F(XmlHelperTest, SaveXMLWritesWhatLoadXMLReadsBackUnchanged) {
    // In the two cases about kept blanks, indentation would be read back as text, so the output
    // must not be indented there. The DTD cases check that content stays the same although some
    // declarations are not written.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"comments and instructions", "<?pi x?><!-- a --><dbc><!-- b --><p name=\"1\"/><?pi y?></dbc>"},
        {"blanks kept by xml:space", "<dbc xml:space=\"preserve\"><p/><p/></dbc>"},
        {"blanks kept by mixed content",
         "<!DOCTYPE dbc [<!ELEMENT dbc (#PCDATA|p)*><!ELEMENT p EMPTY>]><dbc><p/><p/></dbc>"},
        {"content models of several levels",
         "<!DOCTYPE dbc [<!ELEMENT dbc (#PCDATA|p|q|r)*><!ELEMENT p (q,(r|q)+,r?,(q,r)*)>"
         "<!ELEMENT q EMPTY><!ELEMENT r ANY>]><dbc><p/></dbc>"},
        {"attribute declarations",
         "<!DOCTYPE dbc [<!ATTLIST p load CDATA #FIXED \"1\" id ID #IMPLIED>]>"
         "<dbc><p name=\"x\"/></dbc>"},
        {"parameter entities",
         "<!DOCTYPE dbc [<!ENTITY % decl \"<!ENTITY e 'E'>\"> %decl;]><dbc name=\"&e;\"><p>&e;</p></dbc>"},
        {"entities in values and content",
         "<!DOCTYPE dbc SYSTEM \"dbc.dtd\" [<!ENTITY e \"E&amp;&#34;\">]><dbc "
         "name=\"a&e;b\"><p>x&e;</p></dbc>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        xmlDoc* doc = Load(c.text).release();
        ASSERT_NE(doc, nullptr);
        // Taken before the save, because SaveXML frees the document.
        const std::string before = Dump(doc);
        const std::string path = m_dir.File("round.xml");
        ASSERT_TRUE(CXmlHelper::SaveXML(path, doc));
        const std::string written = ffstest::ReadFile(path);
        xmlDoc* loaded = nullptr;
        ASSERT_TRUE(CXmlHelper::LoadXML(path, loaded)) << written;
        EXPECT_EQ(Dump(loaded), before) << written;
        // The reloaded tree is saved over the same file and freed by that call. Identical bytes
        // show that the written form is stable after the first round.
        ASSERT_TRUE(CXmlHelper::SaveXML(path, loaded));
        EXPECT_EQ(ffstest::ReadFile(path), written);
    }
}

}  // namespace
