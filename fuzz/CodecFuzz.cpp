/*
 * Checks that the place information and multi-value codecs lose nothing. Each entry uses its input
 * twice: first as encoded text, where whatever decodes must survive encoding and decoding again,
 * then cut by Chunks into arbitrary strings that are encoded and must decode to the same strings.
 * Text that does not decode is no failure in itself.
 */
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSupport.h"
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>

namespace ffsfuzz {

int FuzzPlaceInfo(const std::uint8_t* data, std::size_t size) {
    using SearchPlugin::PlaceInfo;
    // The length is passed explicitly, so NUL bytes in the input do not cut the text short.
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlaceInfo decoded;
    if (PlaceInfo::Parse(text, decoded)) {
        PlaceInfo again;
        Require(PlaceInfo::Parse(decoded.Serialize(), again), "a re-encoded record does not parse");
        Require(again.Entries() == decoded.Entries(), "a re-encoded record parses to other entries");
    } else {
        // Parse must leave its output empty when it refuses a text, so a caller never sees half a
        // record.
        Require(decoded.Entries().empty(), "a refused text leaves entries");
    }

    // Any keywords and values, NUL and the escapes included, come back as they went in.
    PlaceInfo record;
    const std::vector<std::string> chunks = Chunks(data, size);
    // Chunks pair up as keyword and value, and an odd last one is dropped: three chunks give one
    // assignment. With fewer than two the record stays empty, and that must round-trip too.
    for (std::size_t i = 0; i + 1 < chunks.size(); i += 2) record[chunks[i]] = chunks[i + 1];
    PlaceInfo parsed;
    Require(PlaceInfo::Parse(record.Serialize(), parsed), "a serialised record does not parse");
    Require(parsed.Entries() == record.Entries(), "a serialised record parses to other entries");
    return 0;
}

int FuzzMultiValue(const std::uint8_t* data, std::size_t size) {
    using SearchPlugin::CDelimiters;
    using SearchPlugin::CMultiValueParser;
    using SearchPlugin::CMultiValueTagger;
    // Encodes a list as one leading delimiter followed by each tagged value. An empty list becomes
    // empty text, because a lone delimiter would no longer stand for no values.
    const auto encode = [](const std::vector<std::string>& values) {
        std::string text;
        if (values.empty()) return text;
        text += CDelimiters::kDelimiter;
        for (const std::string& value : values) text += CMultiValueTagger::TagRightSide(value);
        return text;
    };

    const std::vector<std::string> items =
        CMultiValueParser::ToStringVector(std::string(reinterpret_cast<const char*>(data), size));
    if (!items.empty()) {
        Require(CMultiValueParser::ToStringVector(encode(items)) == items,
                "re-encoded items parse to other items");
    }

    const std::vector<std::string> values = Chunks(data, size);
    Require(CMultiValueParser::ToStringVector(encode(values)) == values,
            "an encoded list parses to another list");
    // Tag is the shortcut for a single value and must decode to the same one-element list as the
    // general form.
    if (values.size() == 1)
        Require(CMultiValueParser::ToStringVector(CMultiValueTagger::Tag(values[0])) == values,
                "a tagged value parses to another list");
    return 0;
}

}  // namespace ffsfuzz
