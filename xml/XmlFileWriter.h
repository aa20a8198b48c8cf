// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace Orrin {

// WriteXmlFile writes `doc` to `path` as UTF-8 in a form that ReadXmlFile reads back to the same
// nodes, and gives whether it did. It tries the indented form first and the form without added
// whitespace second (indentation reads back as text where a DTD declares mixed content or
// xml:space asks to keep blanks); when neither reads back the same, the file is not touched and
// the result is false. The file is replaced whole or not at all: the bytes go to a new file in
// the same folder, flushed to the disk, which is then renamed over `path` (over the file a symbolic
// link names, so the link stays); on any failure the new file is removed and the old one is left
// byte for byte. A replaced file keeps its mode, and its owner where the process may set it; a
// new one gets the mode of any new file. A DTD internal subset is first reduced to its element and general
// entity declarations: libxml2 does not write every attribute-list or parameter entity declaration back in a
// form that parses again, and the reader applies neither. Changes `doc` only so; the caller frees it as
// usual.
bool WriteXmlFile(const std::string& path, xmlDoc& doc);

}  // namespace Orrin
