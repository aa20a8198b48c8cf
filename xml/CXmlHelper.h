#pragma once

#include <libxml/tree.h>

#include <string>

#include <ffsearch/host/Export.h>

namespace Orrin {

/// CXmlHelper loads and saves XML documents and finds or creates elements along dotted paths such
/// as "dbc.extendedconfig.Datasources". It has no data and takes no locks; documents must not be
/// shared between threads while one of them changes it. Element names and the attribute name
/// "name" are matched ignoring letter case (each byte upper-cased in the global locale).
///
/// The Get functions search the given node and its following siblings; the Set functions search
/// the children of the given parent. So a path read from the root element starts with the root's
/// own name, and the same path written from the document node creates that root element.
class FFS_EXPORT CXmlHelper {
public:
    /// kMaxDepth is the deepest nesting of elements (the root element is at 1) that the reader
    /// accepts; SetNode creates nothing deeper.
    static constexpr int kMaxDepth = 256;

    /// LoadXML parses the file at `path` into `doc` and gives true. Gives false and leaves `doc`
    /// untouched when `path` is empty or names nothing on disk; gives false with `doc` null when
    /// the file does not parse or is refused: anything but a regular file (checked without waiting),
    /// a file over kMaxXmlFileBytes, entity references expanding beyond kXmlEntityTextLimit (see
    /// XmlFileReader.h). Nothing but the file is opened whatever process-wide libxml2 defaults a host
    /// set: no external entity or DTD, no catalog, no network. The parser prints nothing; its first
    /// message, or the reason for a refusal, is logged in one line that names the file and the line
    /// (not repeated while the same line was the last one logged). Switches off blank text nodes
    /// process-wide (xmlKeepBlanksDefault(0)), which also indents written output.
    static bool LoadXML(const std::string& path, xmlDoc*& doc);

    /// SaveXML writes `doc` to `path` as UTF-8, indented where the indentation does not read back as
    /// text, and gives whether the write succeeded. What it writes, LoadXML reads back to the same
    /// nodes: it checks this before writing, and gives false, leaving the file as it was, for a
    /// document that cannot be written so (one nested deeper than kMaxDepth, for instance). The file
    /// is replaced whole or not at all: a new file beside it is written, flushed and renamed over
    /// it, so that a failed write (a full file system) leaves the old file as it was and no other
    /// file behind; a symbolic link stays a link to the replaced file, and a replaced file keeps its
    /// mode. So the folder must be writable, not only the file. Gives false for a `path` that names
    /// something other than a regular file. Of a DTD internal subset only the element and general
    /// entity declarations are written; attribute-list and parameter entity declarations, which the
    /// reader applies nowhere, are dropped. The
    /// document is freed and `doc` set null whether or not the write succeeded. A null `doc` or an
    /// empty `path` gives false and frees nothing.
    static bool SaveXML(const std::string& path, xmlDoc*& doc);

    /// GetNode gives the first element named `tag` among `node` and its following siblings; null
    /// when there is none or `node` is null.
    static xmlNode* GetNode(xmlNode* const& node, const std::string& tag);

    /// GetNode gives the first element named `tag` among `node` and its following siblings that has
    /// an attribute named "name" (any case) whose value is exactly `name` (case counts); null when
    /// there is none.
    static xmlNode* GetNode(xmlNode* const& node, const std::string& tag, const std::string& name);

    /// GetPath follows the dotted `path` from `node`: each segment but the last enters the first
    /// matching element (later siblings of the same name are never searched); the last segment is
    /// matched with GetNode(tag, name). Null when any segment is missing.
    static xmlNode* GetPath(xmlNode* const& node, const std::string& path, const std::string& name);

    /// SetNode gives the first child element of `parent` named `tag`, creating it as the last child
    /// when there is none. Null when `parent` is null or libxml2 cannot allocate, and, so that a saved
    /// document always reads back, instead of creating an element whose `tag` is not a qualified XML
    /// name in UTF-8 (such as "", "Part Number", "a:b:1c" or a malformed byte sequence), one whose
    /// prefix would read back as a namespace ("xml:space", "xmlns:a", or a prefix that an element
    /// above declares), an element
    /// deeper than kMaxDepth, a second root element of a document, or a child of a node that is
    /// neither an element nor a document.
    static xmlNode* SetNode(xmlNode* const& parent, const std::string& tag);

    /// SetNode gives the first child element of `parent` named `tag` whose attribute spelled
    /// exactly "name" equals `name` ignoring case; otherwise appends a new element `tag` with the
    /// attribute name=`name`. Null where SetNode(parent, tag) would be, and instead of creating an
    /// element whose `name` is not well-formed UTF-8 text of XML characters.
    static xmlNode* SetNode(xmlNode* const& parent, const std::string& tag, const std::string& name);

    /// SetPath finds or creates each level of the dotted `path` below `parent` (the first matching
    /// element at each level) and gives the innermost one. Null when a level can be neither found nor
    /// created (see SetNode), for instance for an empty segment as in "dbc..Datasources"; the levels
    /// above it stay created.
    static xmlNode* SetPath(xmlNode* const& parent, const std::string& path);
};

}  // namespace Orrin
