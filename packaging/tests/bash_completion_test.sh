#!/usr/bin/env bash
# The bash completion of morcelo-cli in a non-interactive bash: bash-completion finds it by its
# installed name, and it offers the commands, the options, the sizes, and for joindre and verifier
# only the names ending in 001 (with the folders on the way to them).
# bash_completion_test.sh COMPLETION_FILE MORCELO_CLI
set -uo pipefail
completion_file=$1
cli=$2
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "SKIP: bash-completion is not installed ($framework)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The layout bash-completion searches: <data dir>/bash-completion/completions/<command>.
mkdir -p "$scratch/share/bash-completion/completions" "$scratch/work/sub" "$scratch/work/vieux001"
cp "$completion_file" "$scratch/share/bash-completion/completions/morcelo-cli"
# What the built command's --help names, which the completion must offer.
source "$(dirname "${BASH_SOURCE[0]}")/help_words.sh"
help=$("$cli" --help) || { echo "FAIL: $cli --help"; exit 1; }
export HELP_OPTIONS HELP_COMMANDS
HELP_OPTIONS=$(help_options <<<"$help" | paste -sd '|')
HELP_COMMANDS=$(help_commands <<<"$help" | paste -sd '|')
cd "$scratch/work" || exit 1
touch a.001 b.002 c.zip 'd e001' abc001 f.0010 sub/x.001 a.par2

XDG_DATA_DIRS="$scratch/share" bash --norc --noprofile -s <<'SCRIPT'
set -u
source /usr/share/bash-completion/bash_completion
failures=0

# Loaded on demand, as an interactive shell does on the first Tab.
_completion_loader morcelo-cli
registered=$(complete -p morcelo-cli 2>&1)
if [[ $registered != 'complete -F _morcelo_cli morcelo-cli' ]]; then
  echo "FAIL: complete -p morcelo-cli gives: $registered"
  exit 1
fi

# check 'expected|...' word... : the words as bash splits the line (the last one is the word
# being completed, "" after a space); the completions, in any order, must be exactly the expected.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  # The line as typed: bash splits "--taille=7" into "--taille" "=" "7".
  COMP_LINE=""
  local word previous=""
  for word in "$@"; do
    if [[ -n $COMP_LINE && $word != = && $previous != = ]]; then
      COMP_LINE+=" "
    fi
    COMP_LINE+=$word
    previous=$word
  done
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _morcelo_cli morcelo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd '|')
  local want
  want=$(tr '|' '\n' <<<"$expected" | sed '/^$/d' | sort | paste -sd '|')
  if [[ $got == "$want" ]]; then
    echo "ok: $* -> $got"
  else
    echo "FAIL: $* -> '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

check 'decouper|joindre|verifier|reparer' morcelo-cli ''
check 'joindre' morcelo-cli j
check 'verifier' morcelo-cli -q v
check 'decouper|joindre|verifier|reparer' morcelo-cli -t 700 ''
check 'decouper|joindre|verifier|reparer' morcelo-cli -- ''
check '-t|--taille|--controle|--reparation|-d|--dossier|-q|--quiet|-h|--help|--version' morcelo-cli -
check '--|--taille|--controle|--reparation|--dossier|--quiet|--help' morcelo-cli decouper --
check '-t|--taille|--controle|--reparation|-d|--dossier|-q|--quiet|-h|--help|--' morcelo-cli decouper -
check '-t|--taille|--controle|--reparation|-d|--dossier|-q|--quiet|-h|--help|--' morcelo-cli découper -
check '-d|--dossier|-q|--quiet|-h|--help|--' morcelo-cli joindre -
check '-q|--quiet|-h|--help|--' morcelo-cli verifier -
check '-q|--quiet|-h|--help|--' morcelo-cli vérifier -
check '-q|--quiet|-h|--help|--' morcelo-cli reparer -
check 'reparer' morcelo-cli r
check 'a.001|a.par2|abc001|d e001|sub|vieux001' morcelo-cli reparer ''
check 'a.001|a.par2|abc001' morcelo-cli réparer -q a
check '2800|1400|700|300' morcelo-cli decouper -t ''
check '700' morcelo-cli decouper --taille 7
check '700' morcelo-cli decouper --taille = 7
check 'a.001|abc001|d e001|sub|vieux001' morcelo-cli joindre ''
check 'a.001|abc001|d e001|sub|vieux001' morcelo-cli verifier -q ''
check 'a.001|abc001|d e001|sub|vieux001' morcelo-cli vérifier ''
check 'a.001|a.par2|abc001|b.002|c.zip|d e001|f.0010|sub|vieux001' morcelo-cli découper ''
check 'sub|vieux001' morcelo-cli decouper --dossier ''
check 'sub|vieux001' morcelo-cli joindre -d ''
check 'sub' morcelo-cli joindre --dossier = s
check 'a.001|abc001' morcelo-cli joindre -d sub a
check 'c.zip' morcelo-cli decouper -t700 c
check '' morcelo-cli decouper --reparation ''
check 'c.zip' morcelo-cli decouper --reparation 2 c
check 'c.zip' morcelo-cli decouper --reparation = 2 c
check 'a.001|abc001' morcelo-cli joindre a
check 'sub/x.001' morcelo-cli joindre sub/
check 'a.001|a.par2|abc001|b.002|c.zip|d e001|f.0010|sub|vieux001' morcelo-cli decouper ''
check 'a.001|a.par2|abc001|b.002|c.zip|d e001|f.0010|sub|vieux001' morcelo-cli decouper -t 300 ''
check 'c.zip' morcelo-cli decouper c
check '' morcelo-cli joindre a.001 ''
check '' morcelo-cli decouper c.zip ''
check '' morcelo-cli inconnue ''

# Every option and command of --help is offered where it applies (the options before any
# command, the commands as the first word).
includes() {
  local offered=$1 wanted=$2 word
  local -a words
  IFS='|' read -ra words <<<"$wanted"
  for word in "${words[@]}"; do
    if [[ "|$offered|" != *"|$word|"* ]]; then
      echo "FAIL: $3 does not offer $word from --help"
      failures=$((failures + 1))
    fi
  done
}
offered_for() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _morcelo_cli morcelo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | paste -sd '|'
}
includes "$(offered_for morcelo-cli -)|--" "$HELP_OPTIONS" "'morcelo-cli -'"
includes "$(offered_for morcelo-cli '')" "$HELP_COMMANDS" "'morcelo-cli '"

echo "$failures failures"
[[ $failures -eq 0 ]]
SCRIPT
