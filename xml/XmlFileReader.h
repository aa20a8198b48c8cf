#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

#include <ffsearch/host/Export.h>

namespace Orrin {

// The XML reader of the system: every document it parses goes through a parser context of its own
// whose options are set here, whatever process-wide libxml2 defaults a host has switched on. It
// opens nothing but the document itself (no external DTD or entity, no catalog, no network),
// keeps entity references as references, drops blank text nodes, and prints nothing: the
// parser's messages are collected and the first one is handed back. Thread-safe.

/// kMaxXmlFileBytes is the largest file ReadXmlFile parses; larger ones are refused unread.
constexpr std::size_t kMaxXmlFileBytes = 4 * 1024 * 1024;

/// SXmlReadResult is what a read gives: the document (owned by the caller, free it with
/// xmlFreeDoc), or null when the input was refused or does not parse. `problem` holds, when there
/// was one, the reason for a refusal or the first message of the parser as "line N: text"; a
/// document that parsed may come with a warning.
struct SXmlReadResult {
    /// The parsed document, or null.
    xmlDoc* doc = nullptr;
    /// The reason for a refusal or the parser's first message; empty when there was none.
    std::string problem;
};

/// ReadXmlFile parses the file at `path`. Refuses, without waiting, anything but a regular file
/// (a FIFO, a device, a directory) and a file over kMaxXmlFileBytes; refuses a document whose
/// entity references expand to more than kXmlEntityTextLimit bytes of text. Exported, so that a
/// host can check a configuration file as the system reads it.
FFS_EXPORT SXmlReadResult ReadXmlFile(const std::string& path);

/// ReadXmlMemory parses `size` bytes at `bytes` as ReadXmlFile parses a file's content; `url` names
/// the document in messages.
SXmlReadResult ReadXmlMemory(const char* bytes, std::size_t size, const std::string& url);

}  // namespace Orrin
