/*
 * Renders the tool's help, version line and roff manual page as strings, writing nothing itself.
 * Both forms are made from the same command and option tables, so an entry added there appears in
 * each. For the terminal, HelpText picks either the general page or one command's, and lays text
 * out through Tagged and Wrap, which measure in characters. ManPage leaves filling to roff and
 * instead passes prose through RoffText, which escapes it and ends it with a line break; callers
 * that need to go on within the line remove that break. No state is kept between calls.
 */
#include "tools/ffsearch/HelpText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "tools/ffsearch/OptionDefs.h"
#include "tools/ffsearch/QueryHelp.h"
#include <ffsearch/host/Version.h>

namespace ffsearch {
namespace {

constexpr const char* kVersion = FFSEARCH_VERSION_STRING;
constexpr std::size_t kLineWidth = 95;  // of a help line
constexpr std::size_t kTagWidth = 24;   // where the help of an option or a command begins

constexpr const char* kIntro =
    "Searches the data sources of a central library: its parts partitions (type Parts) and its "
    "symbol partitions (type Symbols).";

constexpr const char* kExitStatus =
    "0 done (search: at least one row found; check: no error found), 1 search found no row, or "
    "check found an error, 2 the command could not do its job (a wrong command line, an unusable "
    "library or file, an unknown data source or column, output that could not be written).";

constexpr const char* kColumns =
    "when set to a number, the width of the terminal that a table on standard output fits, in "
    "place of the width that the terminal reports";

// The option groups in the order the help lists them.
constexpr EOptionGroup kGroups[] = {EOptionGroup::Search, EOptionGroup::List, EOptionGroup::Copy,
                                    EOptionGroup::Library, EOptionGroup::Output,
                                    EOptionGroup::General};

// Splits at blank lines and gives at least one element, the empty string for empty text; ManPage
// relies on that when it takes front().
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\n\n", from)) != std::string::npos; from = at + 2)
        paragraphs.push_back(text.substr(from, at - from));
    paragraphs.push_back(text.substr(from));
    return paragraphs;
}

// Columns counts the characters of UTF-8 text; the help texts hold no wide ones.
std::size_t Columns(const std::string& text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // letter is one column.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// Wrap fills `text` into lines of at most kLineWidth columns, each but the first indented by
// `indent` spaces; the first continues `line`, which the text then follows.
std::string Wrap(std::string line, const std::string& text, std::size_t indent) {
    std::string out;
    std::istringstream words(text);
    // Reading by words folds every run of white space, single line breaks included, into one
    // space; text whose layout matters must not come through here.
    for (std::string word; words >> word;) {
        // A line holding only its indent takes the next word whatever its width, so a word too
        // long for any line overflows rather than leaving a blank line before it.
        const bool fresh = line.find_first_not_of(' ') == std::string::npos;
        // The 1 is the space between: a line of 90 columns still takes a word of 4 (95), while a
        // word of 5 (96) starts the next line.
        if (!fresh && Columns(line) + 1 + Columns(word) > kLineWidth) {
            out += line + "\n";
            line = std::string(indent, ' ') + word;
        } else {
            // Text that already ends in a space, such as the padding after a tag, gets no second
            // one, which keeps the help exactly at its column.
            line += (line.empty() || line.back() == ' ' ? "" : " ") + word;
        }
    }
    return out + line + "\n";
}

// Tagged gives "  TAG   HELP...", the help beginning at kTagWidth, on the next line if the tag
// is too wide.
std::string Tagged(const std::string& tag, const std::string& help) {
    std::string line = "  " + tag;
    // At least one space must remain between tag and help: a tag of 21 columns makes a line of 23
    // and fits, one of 22 sends its help to the next line.
    if (Columns(line) + 1 > kTagWidth)
        return line + "\n" + Wrap(std::string(kTagWidth, ' '), help, kTagWidth);
    return Wrap(line + std::string(kTagWidth - Columns(line), ' '), help, kTagWidth);
}

// An option without a short name gets four spaces, the width of "-x, ", so that the long names
// line up.
std::string OptionTag(const SOptionDef& option) {
    std::string tag = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    tag += std::string("--") + option.longName;
    if (option.valueName != nullptr) tag += std::string(" ") + option.valueName;
    return tag;
}

std::string Usage(const SCommandDef& command) {
    std::string usage = std::string("usage: ffsearch ") + command.name;
    if (command.readsLibrary) usage += " --library LIBRARY [OPTION]...";
    // An empty string, not null, stands for no arguments, as the pointer is read unchecked;
    // valueName and sectionTitle use null instead.
    if (*command.arguments != '\0') usage += std::string(" ") + command.arguments;
    return usage + "\n";
}

// GroupText gives the heading of `group` and its options, after a blank line.
std::string GroupText(EOptionGroup group) {
    std::string text = std::string("\n") + GroupTitle(group) + ":\n";
    for (const SOptionDef& option : OptionDefs())
        if (option.group == group) text += Tagged(OptionTag(option), OptionHelp(option));
    return text;
}

std::string OptionsText(const SCommandDef& command) {
    std::string text;
    // A group absent from kGroups would appear neither here nor in the manual page, though its
    // options were defined.
    for (EOptionGroup group : kGroups) {
        if (!TakesOptions(command, group)) continue;
        text += GroupText(group);
    }
    return text;
}

std::string ExitStatusText() {
    // The heading is passed as the started line, so the text follows it directly and later lines
    // begin at column 0.
    return "\n" + Wrap("Exit status:", kExitStatus, 0);
}

std::string Overview() {
    std::string text = "usage: ffsearch COMMAND --library LIBRARY [OPTION]... [ARGUMENT]...\n\n";
    text += Wrap("", kIntro, 0) + "\nCommands:\n";
    for (const SCommandDef& command : CommandDefs()) {
        std::string tag = command.name;
        if (*command.arguments != '\0') tag += std::string(" ") + command.arguments;
        text += Tagged(tag, command.summary);
    }
    text +=
        GroupText(EOptionGroup::General) + "\nRun 'ffsearch help COMMAND' for the options of a command.\n";
    return text + ExitStatusText() + "\n" + Wrap("Environment: COLUMNS:", kColumns, 0);
}

// RoffText gives one paragraph of plain text as a roff line: backslashes escaped, a leading
// period or apostrophe protected, and the hyphens of options ("--ds", "-e") kept as minus signs so
// that they can be copied from the page.
std::string RoffText(const std::string& text) {
    std::string out;
    bool inOption = false;  // within a word that begins with '-'
    char before = ' ';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0xC0) {
            // A character beyond ASCII as groff's \[uXXXX], as roff input is read as Latin-1. The
            // help texts are valid UTF-8 of at most three bytes a character.
            const std::size_t length = static_cast<unsigned char>(c) >= 0xE0 ? 3 : 2;
            // The lead byte gives its low 4 or 5 bits and each following byte 6 more: E2 80 A6
            // gives 2, then 0x80, then 0x2026, written \[u2026]. The loop moves `at` along, so
            // those bytes are not visited again.
            unsigned code = static_cast<unsigned char>(c) & (length == 3 ? 0x0F : 0x1F);
            for (std::size_t i = 1; i < length && at + 1 < text.size(); ++i)
                code = code << 6 | (static_cast<unsigned char>(text[++at]) & 0x3F);
            // Three bytes carry at most 16 bits, hence four hex digits: 8 characters and the
            // terminator.
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\[u%04X]", code);
            out += escaped;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (inOption || std::strchr(" ([\'\"", before) != nullptr)) {
            out += "\\-";
            inOption = true;
        } else {
            out += c;
            inOption = inOption && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
        }
        before = c;
    }
    // roff takes a line starting with either character as a request and would not print it; \& has
    // no width and moves it off the first position.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out + "\n";
}

// The macro precedes the first paragraph too, unlike the descriptions in ManPage, whose first
// paragraph belongs to the .TP above it.
std::string RoffParagraphs(const std::string& text, const char* macro) {
    std::string out;
    for (const std::string& paragraph : Paragraphs(text))
        out += std::string(macro) + "\n" + RoffText(paragraph);
    return out;
}

// The whole tag must stay on one line, since .TP takes just the next line as its tag; hence each
// pop_back, which drops the break from RoffText. A name "library" with the value "LIBRARY" gives
// \fB\-\-library\fR \fILIBRARY\fR.
std::string RoffOptionTag(const SOptionDef& option) {
    std::string tag;
    if (option.shortName != 0) tag += std::string("\\fB\\-") + option.shortName + "\\fR, ";
    tag += "\\fB" + RoffText(std::string("--") + option.longName);
    tag.pop_back();
    tag += "\\fR";
    if (option.valueName != nullptr) {
        std::string value = RoffText(option.valueName);
        value.pop_back();
        tag += " \\fI" + value + "\\fR";
    }
    return tag + "\n";
}

}  // namespace

std::string HelpText(std::optional<ECommand> topic) {
    if (!topic) return Overview();
    const SCommandDef& command = CommandDef(*topic);
    std::string text = Usage(command);
    for (const std::string& paragraph : Paragraphs(command.description))
        text += "\n" + Wrap("", paragraph, 0);
    // The section is filled as one paragraph here, blank lines in it being lost to Wrap; ManPage
    // keeps its paragraphs apart. A command with a title must have a section.
    if (command.sectionTitle != nullptr)
        text += std::string("\n") + command.sectionTitle + ":\n" + Wrap("  ", command.section, 2);
    // The query's grammar and its tables are laid out by hand.
    if (command.command == ECommand::Search) text += kQueryHelp;
    return text + OptionsText(command) + ExitStatusText();
}

// IndexPlace puts this text into the key of a row index, so any change to it leaves earlier
// indexes unused.
std::string VersionText() {
    return std::string("ffsearch ") + kVersion + "\n";
}

std::string ManPage(const std::string& date) {
    std::string page = ".TH FFSEARCH 1 \"" + date + "\" \"ffsearch " + kVersion + "\" \"User Commands\"\n";
    // .nf turns filling off so that each command's synopsis keeps its own line, until the .fi
    // after the loop.
    page += ".SH NAME\nffsearch \\- search the parts and symbols of a central library\n.SH SYNOPSIS\n.nf\n";
    for (const SCommandDef& command : CommandDefs()) {
        page += std::string("\\fBffsearch ") + command.name + "\\fR";
        if (command.readsLibrary) page += " \\fB\\-\\-library\\fR \\fILIBRARY\\fR [\\fIOPTION\\fR]...";
        if (*command.arguments != '\0') page += " " + RoffText(command.arguments);
        // RoffText has already ended the line of a command with arguments; a second break would
        // show as a blank line.
        if (page.back() != '\n') page += "\n";
    }
    page += "\\fBffsearch \\-\\-version\\fR\n.fi\n.SH DESCRIPTION\n" + RoffText(kIntro);
    page += ".SH COMMANDS\n";
    for (const SCommandDef& command : CommandDefs()) {
        page += std::string(".TP\n\\fB") + command.name + "\\fR";
        if (*command.arguments != '\0') {
            page += " \\fI" + RoffText(command.arguments);
            page.pop_back();
            page += "\\fR";
        }
        page += "\n";
        const std::vector<std::string> paragraphs = Paragraphs(command.description);
        page += RoffText(paragraphs.front());
        // .IP without a tag keeps later paragraphs at the indent of the .TP entry.
        for (std::size_t i = 1; i < paragraphs.size(); ++i) page += ".IP\n" + RoffText(paragraphs[i]);
    }
    for (const SCommandDef& command : CommandDefs()) {
        if (command.sectionTitle == nullptr) continue;
        std::string title = std::string(command.name) + " " + command.sectionTitle;
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        page += ".SH \"" + title + "\"\n";
        page += RoffParagraphs(command.section, ".PP");
    }
    page += ".SH \"SEARCH QUERY\"\n.nf\n";
    std::istringstream query(kQueryHelp);
    // Going line by line lets RoffText protect a leading period on each line, not just on the
    // first.
    for (std::string line; std::getline(query, line);)
        if (!line.empty()) page += RoffText(line);
    page += ".fi\n.SH OPTIONS\n";
    // Groups are not filtered by TakesOptions here: the page lists an option once, whichever
    // commands take it.
    for (EOptionGroup group : kGroups) {
        page += std::string(".SS \"") + GroupTitle(group) + "\"\n";
        for (const SOptionDef& option : OptionDefs())
            if (option.group == group) page += ".TP\n" + RoffOptionTag(option) + RoffText(OptionHelp(option));
    }
    page += ".SH \"EXIT STATUS\"\n" + RoffText(kExitStatus);
    page += ".SH ENVIRONMENT\n.TP\n.B COLUMNS\n" + RoffText(kColumns) + ".SH \"SEE ALSO\"\n";
    page += "The documents under share/doc/ffsearch: library-format.md, symbol-files.md, configuration.md.\n";
    return page;
}

}  // namespace ffsearch
