#!/usr/bin/env bash
# The built manual pages render without a warning from groff or man, have a NAME line that
# mandb can index, and document everything the built morcelo-cli's --help names: each command,
# each option, each exit status, and its version.
# manual_pages_test.sh MORCELO_CLI PAGE_DIR PAGE...
set -uo pipefail
cli=$1
page_dir=$2
shift 2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in "$@"; do
  file="$page_dir/$page.1"
  [ -s "$file" ] || { fail "$file was not built"; continue; }
  # As a user's terminal shows it, and as lintian checks it.
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1 at 80 columns: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=120 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1 as lintian renders it: $warnings"
  whatis=$(LC_ALL=C.UTF-8 lexgrog "$file" 2>&1) || fail "lexgrog finds no NAME line: $whatis"
  [[ $whatis == *"\"$page - "* ]] || fail "$page.1 NAME line: $whatis"
  gunzip -c "$file.gz" | cmp -s - "$file" || fail "$page.1.gz is not $page.1 compressed"
done

# The page as text; section SECTION of it; whether a word stands in a text on its own.
page_text=$(MANWIDTH=80 man -l "$page_dir/morcelo-cli.1" 2>/dev/null)
section() {
  awk -v heading="$1" '$0 == heading { on = 1; next } /^[^ ]/ { on = 0 } on' <<<"$page_text"
}
has_word() {
  grep -qE -- "(^|[^-[:alnum:]])$1([^-[:alnum:]]|$)" <<<"$2"
}

source "$(dirname "${BASH_SOURCE[0]}")/help_words.sh"
help=$("$cli" --help) || fail "$cli --help failed"
mapfile -t options < <(help_options <<<"$help")
mapfile -t commands < <(help_commands <<<"$help")
mapfile -t statuses < <(help_exit_statuses <<<"$help")

[ ${#options[@]} -ge 1 ] && [ ${#commands[@]} -ge 1 ] && [ ${#statuses[@]} -ge 1 ] ||
  fail "could not read the options, commands and exit statuses from --help: $help"
# Each option in OPTIONS; each command and exit status as an entry of its own section.
for option in "${options[@]}"; do
  has_word "$option" "$(section OPTIONS)" && echo "ok: $option" ||
    fail "OPTIONS of morcelo-cli.1 does not document $option"
done
for command in "${commands[@]}"; do
  grep -qE "^ {7}$command( |$)" <<<"$(section COMMANDES)" && echo "ok: $command" ||
    fail "COMMANDES of morcelo-cli.1 has no entry for $command"
done
for status in "${statuses[@]}"; do
  grep -qE "^ {7}$status$" <<<"$(section 'CODE DE RETOUR')" && echo "ok: exit $status" ||
    fail "CODE DE RETOUR of morcelo-cli.1 has no entry for $status"
done

# Version: "morcelo-cli X" against the footer "Morcelo X".
version=$("$cli" --version | awk '{print $2}')
grep -q "Morcelo $version" <<<"$page_text" || fail "morcelo-cli.1 is not the page of version $version"

echo "$failures failures"
[ "$failures" -eq 0 ]
