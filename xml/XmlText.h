// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace Orrin {

// XmlEqualsNoCase tells whether an XML text (an element or attribute name, or a value) equals
// `text` ignoring letter case: same length, and each pair of bytes equal after upper-casing in
// the global locale. A null text equals nothing.
bool XmlEqualsNoCase(const xmlChar* xml, const std::string& text);

// XmlAttributeValue gives the whole text of an attribute with its entity references expanded, as
// xmlGetProp would; the empty text when `attribute` is null or has no value node. Takes time in
// proportion to the length of the result.
std::string XmlAttributeValue(const xmlAttr* attribute);

// IsXmlText tells whether `text` is well-formed UTF-8 (no stray continuation bytes, overlong
// forms, surrogates or code points above U+10FFFF) made only of characters an XML document can hold.
bool IsXmlText(const std::string& text);

// IsXmlElementName tells whether `name` can name an element that a namespace-aware reader reads
// back: XML text that is a qualified name (an NCName, or two joined by one ":").
bool IsXmlElementName(const std::string& name);

// XmlEntityTextLimit bounds the text that the entity references of one document may expand to;
// ExpandedEntityText gives that text's length for `doc`, or a number above the limit once it is
// exceeded (counting stops there, so the call is cheap for any document).
constexpr std::size_t kXmlEntityTextLimit = 64 * 1024;
std::size_t ExpandedEntityText(const xmlDoc* doc);

}  // namespace Orrin
