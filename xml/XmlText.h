#pragma once

#include <libxml/tree.h>

#include <string>

namespace Orrin {

// XmlEqualsNoCase tells whether an XML text (an element or attribute name, or a value) equals
// `text` ignoring letter case: same length, and each pair of bytes equal after upper-casing in
// the global locale. A null text equals nothing.
bool XmlEqualsNoCase(const xmlChar* xml, const std::string& text);

// XmlAttributeValue gives the whole text of an attribute with its entity references expanded, as
// xmlGetProp would; the empty text when `attribute` is null or has no value node.
std::string XmlAttributeValue(const xmlAttr* attribute);

}  // namespace Orrin
