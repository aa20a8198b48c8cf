# Bash completion for ffsearch: commands, options, formats, files and the data sources of the
# library named on the command line.
_ffsearch() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local commands="list show search check help"
    local options="--library --search-db --table --scheme --config --map --ds --format --no-header
        --max-width --timings --no-progress --help --version --columns --all-columns --loaded --word --term --schemes"

    case $prev in
        -l|--library|--search-db|-c|--config)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -f|--format)
            COMPREPLY=($(compgen -W "table csv json jsonl" -- "$cur"))
            return ;;
        -d|--ds)
            local library="" i
            for ((i = 1; i < cword; i++)); do
                case ${words[i]} in
                    -l|--library) library=${words[i+1]} ;;
                    --library=*) library=${words[i]#--library=} ;;
                esac
            done
            if [[ -n $library ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(ffsearch list --library "$library" --format csv --no-header \
                    2>/dev/null | cut -d, -f2)" -- "$cur"))
            fi
            return ;;
        --table|--scheme|--map|-o|--columns|--max-width|-e|--term)
            return ;;
    esac

    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            list|show|search|check|help)
                if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W "$options" -- "$cur")); fi
                [[ ${words[i]} == help ]] && COMPREPLY=($(compgen -W "list show search check" -- "$cur"))
                return ;;
        esac
    done
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
}
complete -F _ffsearch ffsearch
