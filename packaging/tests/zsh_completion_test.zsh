#!/usr/bin/env zsh
# The zsh completion of morcelo-cli in a real interactive zsh (on a pseudo-terminal): compinit
# finds it on fpath, and listing the choices offers the commands, the options, the sizes, and for
# joindre and verifier only the names ending in 001 (with the folders on the way to them).
# zsh -f zsh_completion_test.zsh COMPLETION_FILE
emulate -L zsh
setopt extended_glob
zmodload zsh/zpty || { print "SKIP: no zsh/zpty module"; exit 77 }

completion_file=${1:a}
scratch=$(mktemp -d)
trap 'rm -rf $scratch' EXIT
mkdir -p $scratch/functions $scratch/work/sub $scratch/work/vieux001
cp $completion_file $scratch/functions/_morcelo-cli
cd $scratch/work
touch a.001 b.002 c.zip abc001 f.0010 sub/x.001 a.par2

# The words zsh lists for a command line (list-choices, bound to ^T), escape sequences removed.
listed() {
  zpty -b session zsh -f -i
  zpty -w session "PS1='> '; fpath=($scratch/functions \$fpath); autoload -Uz compinit"
  zpty -w session "compinit -u -D; bindkey '^T' list-choices; print -r \$((6*7))READY"
  # Typed only once the line editor shows its prompt again: typed earlier, the keys reach a
  # terminal still in line mode, where ^U wipes them out.
  zpty -r -m session ignored '*42READY*> ' || return 1
  zpty -w -n session "$1"$'\x14'
  zpty -w -n session $'\x15'"print -r \$((6*7))DONE"$'\r'
  local output chunk
  zpty -r -m session output '*42DONE*'
  zpty -d session
  output=${output//$'\e'\[[0-9;?]#[a-zA-Z]/}
  print -r -- ${=output//[$'\r\n']/ }
}

failures=0
# check LINE 'listed word...' 'word never listed...'
check() {
  local -a got=(${(z)"$(listed $1)"})
  local word problem=""
  # An error of the completion function shows on the terminal as a line naming it.
  [[ $got == *(_morcelo-cli|_arguments|_describe):* ]] && problem+=" an error was shown"
  for word in ${=2}; do (( ${got[(Ie)$word]} )) || problem+=" missing $word"; done
  for word in ${=3}; do (( ${got[(Ie)$word]} )) && problem+=" unexpected $word"; done
  if [[ -z $problem ]]; then
    print -r "ok: '$1'"
  else
    print -r "FAIL: '$1':$problem (listed: $got)"
    (( failures++ ))
  fi
}

check 'morcelo-cli ' 'decouper joindre verifier reparer' 'a.001 c.zip'
check 'morcelo-cli -q ' 'decouper joindre verifier' 'a.001'
check 'morcelo-cli joindre ' 'a.001 abc001 sub/ vieux001/' 'a.par2 b.002 c.zip f.0010'
check 'morcelo-cli verifier -q ' 'a.001 abc001 sub/' 'b.002 c.zip f.0010'
check 'morcelo-cli joindre -q ' 'a.001 abc001 sub/' 'b.002 c.zip f.0010'
check 'morcelo-cli decouper -q ' 'a.001 b.002 c.zip' 'joindre'
check 'morcelo-cli -q decouper -t 700 ' 'a.001 b.002 c.zip' '2800'
check 'morcelo-cli joindre sub/' 'x.001' 'a.001'
check 'morcelo-cli decouper ' 'a.001 b.002 c.zip f.0010 sub/' 'joindre'
check 'morcelo-cli decouper -' '--taille --controle --reparation --quiet' '--version'
check 'morcelo-cli joindre -' '--quiet' '--taille --controle --reparation'
check 'morcelo-cli decouper -t ' '2800 1400 700 300' 'a.001'
check 'morcelo-cli decouper --taille=' '2800 1400 700 300' 'a.001'
check 'morcelo-cli vérifier ' 'a.001 abc001 sub/' 'b.002 c.zip f.0010'
check 'morcelo-cli découper ' 'a.001 b.002 c.zip' 'joindre'
check 'morcelo-cli joindre -' '--dossier --quiet' '--taille --controle'
check 'morcelo-cli verifier -' '--quiet' '--dossier --taille'
check 'morcelo-cli reparer ' 'a.001 a.par2 abc001 sub/' 'b.002 c.zip f.0010'
check 'morcelo-cli reparer -' '--quiet' '--dossier --taille --controle'
check 'morcelo-cli decouper --dossier ' 'sub/ vieux001/' 'a.001 c.zip'
check 'morcelo-cli decouper -t700 ' 'a.001 b.002 c.zip' '2800'

print "$failures failures"
(( failures == 0 ))
