#include <fcntl.h>
#include <libxml/entities.h>
#include <libxml/valid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ffsearch/xml/XmlFileReader.h>
#include <ffsearch/xml/XmlFileWriter.h>
#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

struct SDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct SXmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

bool SameText(const xmlChar* a, const xmlChar* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// SItem is one node of a child list as a reader sees it: adjacent text nodes make one, empty
// text makes none, and the DTD is left out (it is compared by what it declares for the tree).
struct SItem {
    const xmlNode* node;
    std::string text;
};

std::vector<SItem> Items(const xmlNode* list) {
    std::vector<SItem> items;
    for (const xmlNode* node = list; node != nullptr; node = node->next) {
        if (node->type == XML_DTD_NODE) continue;
        if (node->type == XML_TEXT_NODE) {
            if (node->content == nullptr || *node->content == 0) continue;
            if (!items.empty() && items.back().node->type == XML_TEXT_NODE) {
                items.back().text += reinterpret_cast<const char*>(node->content);
                continue;
            }
        }
        // An entity reference is compared by its name alone.
        const bool hasText = node->type != XML_ENTITY_REF_NODE && node->content != nullptr;
        items.push_back({node, hasText ? reinterpret_cast<const char*>(node->content) : ""});
    }
    return items;
}

bool SameNamespace(const xmlNs* a, const xmlNs* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return SameText(a->prefix, b->prefix) && SameText(a->href, b->href);
}

bool SameList(const xmlNode* a, const xmlNode* b);

bool SameElement(const xmlNode* a, const xmlNode* b) {
    if (!SameNamespace(a->ns, b->ns)) return false;
    const xmlNs* nsA = a->nsDef;
    const xmlNs* nsB = b->nsDef;
    for (; nsA != nullptr && nsB != nullptr; nsA = nsA->next, nsB = nsB->next)
        if (!SameNamespace(nsA, nsB)) return false;
    if (nsA != nsB) return false;
    const xmlAttr* attrA = a->properties;
    const xmlAttr* attrB = b->properties;
    for (; attrA != nullptr && attrB != nullptr; attrA = attrA->next, attrB = attrB->next) {
        if (!SameText(attrA->name, attrB->name) || !SameNamespace(attrA->ns, attrB->ns) ||
            !SameList(attrA->children, attrB->children))
            return false;
    }
    return attrA == attrB && SameList(a->children, b->children);
}

bool SameList(const xmlNode* a, const xmlNode* b) {
    const std::vector<SItem> itemsA = Items(a);
    const std::vector<SItem> itemsB = Items(b);
    if (itemsA.size() != itemsB.size()) return false;
    for (std::size_t i = 0; i < itemsA.size(); ++i) {
        const xmlNode* nodeA = itemsA[i].node;
        const xmlNode* nodeB = itemsB[i].node;
        if (nodeA->type != nodeB->type || itemsA[i].text != itemsB[i].text) return false;
        if (nodeA->type != XML_TEXT_NODE && !SameText(nodeA->name, nodeB->name)) return false;
        if (nodeA->type == XML_ELEMENT_NODE && !SameElement(nodeA, nodeB)) return false;
    }
    return true;
}

// Repoint sets an entity reference to the entity of that name that `doc` declares now.
void Repoint(xmlDoc& doc, xmlNode* reference) {
    xmlEntity* const entity = xmlGetDocEntity(&doc, reference->name);
    reference->children = reference->last = reinterpret_cast<xmlNode*>(entity);
    reference->content = entity != nullptr ? entity->content : nullptr;
}

// RepointReferences sets every entity reference of the tree, attribute values included, to the
// entities `doc` declares now; it walks without recursion, as a tree built by hand may be deep.
void RepointReferences(xmlDoc& doc) {
    xmlNode* const top = reinterpret_cast<xmlNode*>(&doc);
    xmlNode* node = doc.children;
    while (node != nullptr) {
        if (node->type == XML_ENTITY_REF_NODE) Repoint(doc, node);
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
                for (xmlNode* part = attribute->children; part != nullptr; part = part->next)
                    if (part->type == XML_ENTITY_REF_NODE) Repoint(doc, part);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
        node = node == nullptr || node == top ? nullptr : node->next;
    }
}

// MoveElementDecl declares `element` of another subset of `doc` again in `subset`, handing its
// content model over rather than copying it: libxml2's copy of a model of more than two items
// drops items and leaks. The declaration is made with a one-item placeholder, which copies sound.
void MoveElementDecl(xmlDoc& doc, xmlDtd& subset, xmlElement& element) {
    const std::unique_ptr<xmlChar, SXmlFree> name(
        element.prefix ? xmlBuildQName(element.name, element.prefix, nullptr, 0) : xmlStrdup(element.name));
    xmlElementContent* placeholder = nullptr;
    if (element.content != nullptr) {
        placeholder = xmlNewDocElementContent(&doc, element.name, XML_ELEMENT_CONTENT_ELEMENT);
        if (placeholder == nullptr) return;
    }
    xmlElement* const made = xmlAddElementDecl(nullptr, &subset, name.get(), element.etype, placeholder);
    xmlFreeDocElementContent(&doc, placeholder);
    if (made == nullptr) return;
    xmlFreeDocElementContent(&doc, made->content);
    made->content = element.content;
    element.content = nullptr;
    // The parser marks a model it handed over with a parent of 1; the free walks from the top.
    if (made->content != nullptr) made->content->parent = nullptr;
}

// ReduceInternalSubset replaces the internal subset of `doc` by one holding only its element and
// general entity declarations, and points the tree's entity references at the new declarations.
void ReduceInternalSubset(xmlDoc& doc) {
    xmlDtd* const old = doc.intSubset;
    if (old == nullptr) return;
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(old));
    xmlDtd* const fresh = xmlCreateIntSubset(&doc, old->name, old->ExternalID, old->SystemID);
    if (fresh != nullptr) {
        for (xmlNode* node = old->children; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_DECL) {
                MoveElementDecl(doc, *fresh, *reinterpret_cast<xmlElement*>(node));
            } else if (node->type == XML_ENTITY_DECL) {
                const auto* entity = reinterpret_cast<const xmlEntity*>(node);
                if (entity->etype == XML_INTERNAL_GENERAL_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
                    xmlAddDocEntity(&doc, entity->name, entity->etype, entity->ExternalID, entity->SystemID,
                                    entity->content);
            }
        }
    }
    RepointReferences(doc);
    xmlFreeDtd(old);
}

// ReadsBack tells whether `bytes` parse to a document with the same nodes as `doc`.
bool ReadsBack(const xmlChar* bytes, int size, const xmlDoc& doc) {
    const SXmlReadResult read = ReadXmlMemory(reinterpret_cast<const char*>(bytes),
                                              static_cast<std::size_t>(size), "written document");
    const std::unique_ptr<xmlDoc, SDocFree> reread(read.doc);
    return reread != nullptr && SameList(doc.children, reread->children);
}

// CNewFile owns the descriptor of a file just made: it closes it and removes the file when it goes
// out of scope, unless the file is to be kept.
class CNewFile {
public:
    CNewFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~CNewFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_kept) ::unlink(m_path.c_str());
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;
    // Close gives whether the descriptor closed without an error (a late write error shows here).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void Keep() { m_kept = true; }

private:
    int m_fd;
    std::string m_path;
    bool m_kept = false;
};

bool WriteAll(int fd, const xmlChar* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// ReplacedFile gives the file that writing `path` replaces: the file a symbolic link leads to,
// so that the link stays a link, or `path` itself.
std::string ReplacedFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved != nullptr ? std::string(resolved.get()) : path;
}

// CreateBeside creates a new, empty file of a name of its own in `folder` (empty or ending in
// "/"), named after `base`; -1 when it cannot. The kernel gives it the mode of any new file (0666
// less the umask).
int CreateBeside(const std::string& folder, const std::string& base, std::string& made) {
    static std::atomic<unsigned> s_serial{0};
    // Cut so that the name stays within the 255 bytes a folder entry may have.
    const std::string stem = base.substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = folder + "." + stem + "." + std::to_string(::getpid()) + "-" + std::to_string(s_serial++) +
               ".tmp";
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// ReplaceFile gives the file at `path` the content `bytes` or leaves it as it was: the bytes go to
// a new file beside it, which is flushed to the disk and then renamed over it. A file that was
// there keeps its mode and, where the process may set them, its owner and group.
bool ReplaceFile(const std::string& path, const xmlChar* bytes, std::size_t size) {
    const std::string target = ReplacedFile(path);
    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string made;
    const int fd = CreateBeside(folder, target.substr(folder.size()), made);
    if (fd < 0) return false;
    CNewFile file(fd, made);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return false;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged process may give a file away; the new file stays the writer's.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
    }
    if (!WriteAll(fd, bytes, size) || ::fsync(fd) != 0 || !file.Close()) return false;
    if (::rename(made.c_str(), target.c_str()) != 0) return false;
    file.Keep();
    // The rename reaches the disk with the folder.
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

}  // namespace

bool WriteXmlFile(const std::string& path, xmlDoc& doc) {
    ReduceInternalSubset(doc);
    for (const int indent : {1, 0}) {
        xmlChar* raw = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(&doc, &raw, &size, "UTF-8", indent);
        const std::unique_ptr<xmlChar, SXmlFree> bytes(raw);
        if (bytes == nullptr || size < 0) return false;
        if (ReadsBack(bytes.get(), size, doc))
            return ReplaceFile(path, bytes.get(), static_cast<std::size_t>(size));
    }
    return false;
}

}  // namespace Orrin
