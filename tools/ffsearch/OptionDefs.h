#pragma once

#include <string>
#include <vector>

#include "tools/ffsearch/Options.h"

namespace ffsearch {

// The definitions of the reference host's command line: one entry per command, per option and per
// output format, each with its names, its value, its help text and (for an option) its effect.
// Parsing, the help texts, the manual page and the bash completion are all made from these tables,
// so that a new option is one entry here. Constant data; any thread.

// EOptionGroup is the heading an option is listed under; it also says which commands take it.
enum class EOptionGroup {
    General,  // help and version, before or after any command
    Library,  // every command that reads a library
    Output,   // every command that reads a library
    Search,   // search only
    Copy,     // copy only
    List,     // list only
};

// EValueKind says what an option's value is, for the completion.
enum class EValueKind {
    None,        // a flag, which takes no value
    File,        // a file name
    DataSource,  // a data source of the library named on the command line
    Format,      // one of the output formats
    Other,       // text that nothing completes
};

// SOptionDef is one option. `apply` stores its value (empty for a flag) in the options and gives
// false with a one-line reason in `error` when the value is not usable; `shown` is the option as
// the user wrote it. Null for --help and --version, which the parser answers itself.
struct SOptionDef {
    const char* longName;   // without the leading "--"
    char shortName;         // 0: none
    const char* valueName;  // in help texts; null for a flag
    EValueKind valueKind;
    bool emptyValueAllowed;  // else an empty value is refused before `apply`
    EOptionGroup group;
    const char* help;  // one paragraph; the renderers wrap it
    bool (*apply)(const std::string& shown, const std::string& value, SOptions& options, std::string& error);
};

// SCommandDef is one command: its name, what follows the options in its usage, a one-line summary
// for the overview, its description (paragraphs separated by blank lines), an optional titled
// section (the search terms), and whether it reads a library (and so takes the library and output
// options).
struct SCommandDef {
    ECommand command;
    const char* name;
    const char* arguments;  // "DATASOURCE...", "[TERM]...", "" for none
    const char* summary;
    const char* description;
    const char* sectionTitle;  // null: no section
    const char* section;
    bool readsLibrary;
};

// SFormatDef is one output format: its name for --format and a few words for the help.
struct SFormatDef {
    const char* name;
    EFormat format;
    const char* help;  // null: nothing to say
};

const std::vector<SOptionDef>& OptionDefs();
const std::vector<SCommandDef>& CommandDefs();
const std::vector<SFormatDef>& FormatDefs();

// OptionHelp gives the whole help text of `option`: its own, and for --format the formats.
std::string OptionHelp(const SOptionDef& option);

// TakesOptions tells whether `command` accepts the options of `group`.
bool TakesOptions(const SCommandDef& command, EOptionGroup group);

// GroupTitle gives the heading of an option group in the help, such as "Search options".
const char* GroupTitle(EOptionGroup group);

// FindCommand gives the command named `name`, or null.
const SCommandDef* FindCommand(const std::string& name);

// CommandDef gives the definition of `command`; for Version, which is an option and not a
// command word, the help command's.
const SCommandDef& CommandDef(ECommand command);

}  // namespace ffsearch
