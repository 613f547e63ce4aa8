# bash completion for morcelo-cli                           -*- shell-script -*-

# Names that joindre and verifier take: those ending in 001, and the folders on the way to them;
# with "par2", also the recovery indexes (*.par2) that reparer takes.
_morcelo_cli_first_pieces()
{
    local IFS=$'\n' quoted reset pattern='!*001'
    [[ ${1-} == par2 ]] && pattern='!@(*001|*.par2)'
    _tilde "$cur" || return
    _quote_readline_by_ref "$cur" quoted
    reset=$(shopt -po noglob)
    set -o noglob
    local -a names=($(compgen -f -X "$pattern" -o plusdirs -- $quoted))
    IFS=' '
    $reset
    IFS=$'\n'
    # A folder whose name ends in 001 comes both as a name and as a folder.
    local -A seen=()
    local name
    for name in "${names[@]}"; do
        [[ ${seen[$name]-} ]] && continue
        seen[$name]=1
        COMPREPLY+=("$name")
    done
    if ((${#COMPREPLY[@]})); then
        compopt -o filenames 2>/dev/null
    fi
}

_morcelo_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # Options may stand before or after the command, "--" ends them, and -t/--taille,
    # --reparation and -d/--dossier take the next word; the first other word is the command, the
    # next one its file.
    local command="" file_given="" options_ended="" wants_size="" wants_count="" wants_folder=""
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ! $options_ended ]]; then
            case ${words[i]} in
                --)
                    options_ended=1
                    continue
                    ;;
                -t | --taille)
                    ((i + 1 == cword)) && wants_size=1
                    ((i++))
                    continue
                    ;;
                --reparation)
                    ((i + 1 == cword)) && wants_count=1
                    ((i++))
                    continue
                    ;;
                -d | --dossier)
                    ((i + 1 == cword)) && wants_folder=1
                    ((i++))
                    continue
                    ;;
                -*) continue ;;
            esac
        fi
        if [[ ! $command ]]; then
            command=${words[i]}
        else
            file_given=1
        fi
    done

    if [[ $wants_count ]] || [[ $split == true && $prev == --reparation ]]; then
        # Any count from 1 to the number of pieces: nothing to offer.
        return
    fi
    if [[ $wants_size ]] || [[ $split == true && $prev == --taille ]]; then
        # The sizes the window offers; any whole number of KB from 1 to 2097151 is taken.
        COMPREPLY=($(compgen -W '2800 1400 700 300' -- "$cur"))
        return
    fi
    if [[ $wants_folder ]] || [[ $split == true && $prev == --dossier ]]; then
        _filedir -d
        return
    fi
    [[ $split == true ]] && return

    if [[ ! $options_ended && $cur == -* ]]; then
        local options
        case $command in
            '') options='-t --taille --controle --reparation -d --dossier -q --quiet -h --help --version' ;;
            decouper | découper)
                options='-t --taille --controle --reparation -d --dossier -q --quiet -h --help --'
                ;;
            joindre) options='-d --dossier -q --quiet -h --help --' ;;
            verifier | vérifier | reparer | réparer) options='-q --quiet -h --help --' ;;
            *) return ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    [[ $file_given ]] && return
    case $command in
        '') COMPREPLY=($(compgen -W 'decouper joindre verifier reparer' -- "$cur")) ;;
        decouper | découper) _filedir ;;
        joindre | verifier | vérifier) _morcelo_cli_first_pieces ;;
        reparer | réparer) _morcelo_cli_first_pieces par2 ;;
    esac
} &&
    complete -F _morcelo_cli morcelo-cli

# ex: filetype=sh
