#include <fcntl.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <ffsearch/xml/XmlFileReader.h>
#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

// No network, blank text dropped; entity substitution, DTD loading and validation stay off. The
// parser's own printing is off too: its messages reach the handlers below.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// CMessages keeps the first error and the first warning of one parse.
class CMessages {
public:
    void Add(const xmlError* error) {
        if (error == nullptr) return;
        std::string& slot = error->level == XML_ERR_WARNING ? m_warning : m_error;
        if (!slot.empty()) return;
        std::string text = error->message != nullptr ? error->message : "unknown error";
        text.erase(text.find_last_not_of(" \r\n") + 1);
        if (error->level == XML_ERR_WARNING) text = "warning: " + text;
        slot = error->line > 0 ? "line " + std::to_string(error->line) + ": " + text : text;
    }

    // Problem gives the first error, else the first warning, else the empty text.
    const std::string& Problem() const { return m_error.empty() ? m_warning : m_error; }

private:
    std::string m_error;
    std::string m_warning;
};

void OnContextError(void* userData, xmlErrorPtr error) {
    static_cast<CMessages*>(static_cast<xmlParserCtxt*>(userData)->_private)->Add(error);
}

void OnThreadError(void* messages, xmlErrorPtr error) {
    static_cast<CMessages*>(messages)->Add(error);
}

void IgnoreGenericError(void* /*context*/, const char* /*format*/, ...) {}

// CQuietThread routes this thread's libxml2 messages that come without a parser context (those of
// the character converters, for one) to `messages` while it lives, and then restores the host's
// handlers.
class CQuietThread {
public:
    explicit CQuietThread(CMessages& messages)
        : m_structured(xmlStructuredError),
          m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
          m_genericContext(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(&messages, OnThreadError);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    }
    ~CQuietThread() {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
    }
    CQuietThread(const CQuietThread&) = delete;
    CQuietThread& operator=(const CQuietThread&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string TooLarge() {
    return "larger than " + std::to_string(kMaxXmlFileBytes) + " bytes";
}

}  // namespace

SXmlReadResult ReadXmlMemory(const char* bytes, std::size_t size, const std::string& url) {
    SXmlReadResult result;
    if (size > kMaxXmlFileBytes) {
        result.problem = TooLarge();
        return result;
    }
    xmlInitParser();
    CMessages messages;
    const CQuietThread quiet(messages);
    xmlParserCtxt* const context = xmlNewParserCtxt();
    if (context == nullptr) {
        result.problem = "out of memory";
        return result;
    }
    // A new context starts from the process-wide defaults, and the options of a read are only added
    // to them: without this, a host's entity substitution or DTD loading would still apply.
    context->options = 0;
    context->_private = &messages;
    context->sax->serror = OnContextError;
    result.doc = xmlCtxtReadMemory(context, size == 0 ? "" : bytes, static_cast<int>(size), url.c_str(),
                                   nullptr, kParseOptions);
    xmlFreeParserCtxt(context);

    if (result.doc != nullptr && ExpandedEntityText(result.doc) > kXmlEntityTextLimit) {
        xmlFreeDoc(result.doc);
        result.doc = nullptr;
        result.problem =
            "entity references expand to more than " + std::to_string(kXmlEntityTextLimit) + " bytes";
        return result;
    }
    result.problem = messages.Problem();
    if (result.doc == nullptr && result.problem.empty()) result.problem = "not XML";
    return result;
}

SXmlReadResult ReadXmlFile(const std::string& path) {
    SXmlReadResult result;
    // Opening without waiting: a FIFO would otherwise block here until a writer came.
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.problem = "not a regular file";
        return result;
    }
    if (static_cast<unsigned long long>(status.st_size) > kMaxXmlFileBytes) {
        result.problem = TooLarge();
        return result;
    }
    // The file may grow after fstat: at most one byte beyond the limit is read.
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > kMaxXmlFileBytes) break;
            bytes.resize(std::min(bytes.size() * 2, kMaxXmlFileBytes + 1));
        }
        const ssize_t got = ::read(file.Get(), bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.problem = std::strerror(errno);
            return result;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return ReadXmlMemory(bytes.data(), length, path);
}

}  // namespace Orrin
