#include "tools/ffsearch/BashCompletion.h"

#include "tools/ffsearch/OptionDefs.h"

namespace ffsearch {
namespace {

// The part of the script that no definition changes. The functions made from the definitions:
// _ffsearch_lists sets `commands` and `formats`, _ffsearch_options gives the options of a command,
// _ffsearch_value_kind the kind of an option's value (empty for a flag or a value that nothing
// completes), and _ffsearch_takes_value succeeds for an option that takes a value.
constexpr const char* kScript = R"sh(
# _ffsearch_data_sources prints the data sources of library $1 (scheme $2 if not empty), one a
# line, from the CSV of `ffsearch list` (the type is never quoted, a name may be).
_ffsearch_data_sources() {
    local line name
    local -a schemeOption=()
    [[ -n $2 ]] && schemeOption=(--scheme "$2")
    ffsearch list --library "$1" "${schemeOption[@]}" --format csv --no-header --no-progress 2>/dev/null |
        while IFS= read -r line; do
            name=${line#*,}
            if [[ $name == \"*\" ]]; then
                name=${name:1:${#name}-2}
                name=${name//\"\"/\"}
            fi
            printf '%s\n' "$name"
        done
}

_ffsearch() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cword=$COMP_CWORD
    local -a words=("${COMP_WORDS[@]}")
    local commands formats command="" library="" scheme="" i word value
    _ffsearch_lists

    # The command, the library and the scheme, from the words before the one completed. An
    # option's value may follow it, or follow "=" as a word of its own.
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        value=""
        if [[ $word == --*=* ]]; then
            value=${word#*=}
            word=${word%%=*}
        elif _ffsearch_takes_value "$word"; then
            [[ ${words[i+1]} == = ]] && ((i++))
            ((i + 1 < cword)) && value=${words[i+1]}
            ((i++))
        elif [[ -z $command && $word != -* ]]; then
            command=$word
            continue
        fi
        case $word in
            -l|--library) library=${value/#\~/$HOME} ;;
            --scheme) scheme=$value ;;
        esac
    done

    # The option whose value is completed, if any, and what goes before the value in the reply.
    local option="" before=""
    if [[ $prev == = && $cword -ge 2 ]]; then
        option=${words[cword-2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        before=$option=
        cur=${cur#*=}
    elif _ffsearch_takes_value "$prev"; then
        option=$prev
    fi

    COMPREPLY=()
    local kind=""
    if [[ -n $option ]]; then
        kind=$(_ffsearch_value_kind "$option")
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_ffsearch_options "$command")" -- "$cur")
        return
    elif [[ -z $command || $command == help ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    elif [[ $command == show ]]; then
        kind=datasource
    fi

    case $kind in
        file)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        format)
            mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
            ;;
        datasource)
            [[ -n $library ]] || return
            local name
            while IFS= read -r name; do
                [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
            done < <(_ffsearch_data_sources "$library" "$scheme")
            ;;
    esac
    if [[ -n $before ]]; then
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$before${COMPREPLY[i]}; done
    fi
}
complete -F _ffsearch ffsearch
)sh";

const char* KindName(EValueKind kind) {
    switch (kind) {
        case EValueKind::File:
            return "file";
        case EValueKind::DataSource:
            return "datasource";
        case EValueKind::Format:
            return "format";
        default:
            break;
    }
    return "";
}

// Names gives "-x|--name" of an option, or "--name" without a short form.
std::string Names(const SOptionDef& option) {
    std::string names = option.shortName != 0 ? std::string("-") + option.shortName + "|" : "";
    return names + "--" + option.longName;
}

}  // namespace

std::string BashCompletion() {
    std::string lists = "_ffsearch_lists() {\n    commands=\"";
    for (const SCommandDef& command : CommandDefs())
        lists += std::string(&command == &CommandDefs().front() ? "" : " ") + command.name;
    lists += "\"\n    formats=\"";
    for (const SFormatDef& format : FormatDefs())
        lists += std::string(&format == &FormatDefs().front() ? "" : " ") + format.name;
    lists += "\"\n}\n";

    // The options of each command, and before any command the general ones.
    std::string options = "_ffsearch_options() {\n    case $1 in\n";
    for (const SCommandDef& command : CommandDefs()) {
        options += std::string("        ") + command.name + ") echo \"";
        bool first = true;
        for (const SOptionDef& option : OptionDefs()) {
            if (!TakesOptions(command, option.group)) continue;
            options += std::string(first ? "" : " ") + "--" + option.longName;
            first = false;
        }
        options += "\" ;;\n";
    }
    options += "        *) echo \"";
    bool first = true;
    for (const SOptionDef& option : OptionDefs()) {
        if (option.group != EOptionGroup::General) continue;
        options += std::string(first ? "" : " ") + "--" + option.longName;
        first = false;
    }
    options += "\" ;;\n    esac\n}\n";

    std::string kinds = "_ffsearch_value_kind() {\n    case $1 in\n";
    for (const SOptionDef& option : OptionDefs())
        if (*KindName(option.valueKind) != '\0')
            kinds += "        " + Names(option) + ") echo " + KindName(option.valueKind) + " ;;\n";
    kinds += "    esac\n}\n";

    std::string valued;
    for (const SOptionDef& option : OptionDefs())
        if (option.valueName != nullptr) valued += (valued.empty() ? "" : "|") + Names(option);
    kinds += "_ffsearch_takes_value() {\n    case $1 in\n        " + valued +
             ") return 0 ;;\n    esac\n    return 1\n}\n";

    return "# Bash completion for ffsearch: commands, options, formats, files and the data sources of the\n"
           "# library named on the command line. Made from the tool's option definitions; do not edit.\n" +
           lists + options + kinds + kScript;
}

}  // namespace ffsearch
