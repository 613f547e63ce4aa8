#!/usr/bin/env bash
# The Windows installer under Wine: msiexec installs both programs, the Start-menu entry and
# "Ouvrir avec Morcelo"; the installed window starts and ends with its window closed, the
# installed command line runs; msiexec removes it all again.
# windows_installer_test.sh INSTALLER.msi WINE
set -uo pipefail
installer=$1 wine=$2
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
windows_path() { echo "Z:${1//\//\\}"; }
program_files=$("$wine" cmd /c 'echo %ProgramW6432%' 2>/dev/null | tr -d '\r')
folder="$program_files\\Morcelo"
unix_folder=$("$wine" winepath -u "$folder" 2>/dev/null | tr -d '\r')

"$wine" msiexec /i "$(windows_path "$installer")" /qn || fail "msiexec /i ended with $?"
for name in morcelo.exe morcelo-cli.exe; do
  [ -f "$unix_folder/$name" ] || fail "$name is not in $folder"
done
command=$("$wine" reg query 'HKCR\*\shell\Morcelo\command' /ve 2>/dev/null | tr -d '\r')
[[ "$command" == *"\"$folder\\morcelo.exe\" \"%1\""* ]] || fail "no Ouvrir avec Morcelo: $command"
entry=$("$wine" reg query 'HKCR\*\shell\Morcelo' /ve 2>/dev/null | tr -d '\r')
[[ "$entry" == *"Ouvrir avec Morcelo"* ]] || fail "the entry's text: $entry"
# Every user's Start menu, or where Wine puts it, the installing user's.
menu=""
for programs in '%ProgramData%' '%AppData%'; do
  candidate=$("$wine" cmd /c "echo $programs\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null |
    tr -d '\r')
  candidate=$("$wine" winepath -u "$candidate" 2>/dev/null | tr -d '\r')
  [ -f "$candidate/Morcelo.lnk" ] && menu=$candidate
done
[ -n "$menu" ] || fail "no Start-menu entry Morcelo.lnk"

version=$("$wine" "$folder\\morcelo-cli.exe" --version 2>/dev/null | tr -d '\r')
[[ "$version" == "morcelo-cli "* ]] || fail "the installed morcelo-cli.exe --version: $version"

# The installed window: started, still running a while later, then closed as a user closes it
# (taskkill without /f asks its window to close) and ended with status 0.
"$wine" "$folder\\morcelo.exe" </dev/null >/dev/null 2>&1 &
window=$!
sleep 5
if kill -0 "$window" 2>/dev/null; then
  "$wine" taskkill /im morcelo.exe >/dev/null 2>&1
  for _ in $(seq 150); do
    kill -0 "$window" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$window" 2>/dev/null; then
    fail "the installed morcelo.exe did not end when its window was closed"
    kill "$window"
  fi
  wait "$window"
  exit_status=$?
  [ "$exit_status" -eq 0 ] || fail "the installed morcelo.exe ended with $exit_status"
else
  wait "$window"
  fail "the installed morcelo.exe ended at once, with $?"
fi

"$wine" msiexec /x "$(windows_path "$installer")" /qn || fail "msiexec /x ended with $?"
[ ! -e "$unix_folder/morcelo.exe" ] || fail "morcelo.exe is still there after removal"
if "$wine" reg query 'HKCR\*\shell\Morcelo' >/dev/null 2>&1; then
  fail "Ouvrir avec Morcelo is still there after removal"
fi
[ -z "$menu" ] || [ ! -e "$menu/Morcelo.lnk" ] ||
  fail "the Start-menu entry is still there after removal"
exit $status
