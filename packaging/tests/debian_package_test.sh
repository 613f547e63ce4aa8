#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian, installs it on this
# machine with apt-get, uses what it installed (both programs, the manual pages, the completion,
# the metadata), checks the installed programs' hardening, and removes it again, also when a
# check fails; then piuparts installs and removes it in a fresh chroot, where it can make one.
# Needs root.
# debian_package_test.sh CPACK BUILD_DIR SCRATCH_DIR VERSION CHANGELOG
set -uo pipefail
cpack=$1 build_dir=$2 scratch=$3 version=$4 changelog=$5

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root (CI runs as root)"
  exit 77
fi
for tool in apt-get dpkg-deb lintian flock Xvfb xwininfo hardening-check objdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  echo "$failures failures"
  [ "$failures" -eq 0 ]
  exit
}

# The package.
rm -rf "$scratch"
mkdir -p "$scratch"
if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1
then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
  finish
fi
deb="$scratch/morcelo_${version}_amd64.deb"
[ -f "$deb" ] || { fail "cpack did not write $(basename "$deb")"; finish; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] ||
  fail "the changelog's last entry is not version $version"
fields=$(dpkg-deb -f "$deb" Package Version Section Maintainer Depends Description)
echo "$fields"
for wanted in 'Package: morcelo' "Version: $version" 'Section: utils' 'Maintainer: .+ <.+@.+>' \
  'Depends: .*libc6 .*libqt6widgets6.*' 'Depends: (.* )?qt6-qpa-plugins(,.*)?' \
  'Depends: (.* )?libqt6svg6(,.*)?' 'Depends: (.* )?libssl3(t64)?( \(.*\))?(,.*)?'; do
  grep -qxE "$wanted" <<<"$fields" || fail "control field: no line '$wanted'"
done
[ "$(grep -c '^ ' <<<"$fields")" -ge 1 ] || fail "the description has no long part"

contents=$(dpkg-deb -c "$deb")
for path in usr/bin/morcelo usr/bin/morcelo-cli usr/share/applications/fr.morcelo.Morcelo.desktop \
  usr/share/icons/hicolor/scalable/apps/morcelo.svg usr/share/man/man1/morcelo.1.gz \
  usr/share/man/man1/morcelo-cli.1.gz usr/share/bash-completion/completions/morcelo-cli \
  usr/share/zsh/vendor-completions/_morcelo-cli usr/share/metainfo/fr.morcelo.Morcelo.metainfo.xml \
  usr/share/doc/morcelo/copyright usr/share/doc/morcelo/changelog.gz; do
  grep -qE " \./$path$" <<<"$contents" || fail "not in the package: /$path"
done
# Where bash-completion itself says it looks.
completions_dir=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null)
[ -z "$completions_dir" ] || grep -qE " \.$completions_dir/morcelo-cli$" <<<"$contents" ||
  fail "the bash completion is not in $completions_dir"

# lintian: no error and no warning (the informational tags are listed).
lintian_output=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root')
echo "lintian:"
echo "$lintian_output"
grep -qE '^[EW]: ' <<<"$lintian_output" && fail "lintian reports errors or warnings"
grep -E ' hardening-' <<<"$lintian_output" && fail "lintian finds a hardening flag missing"

# Installed on this machine. Other runs of this test on the machine install the same package:
# one at a time, and apt waits for dpkg's own lock held by any other apt-get.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)
exec 9>/tmp/morcelo-package-test.lock
flock -w 1500 9 || { fail "another package test held the lock for 25 minutes"; finish; }

if dpkg-query -W -f='${Status}' morcelo 2>/dev/null | grep -q 'ok installed'; then
  fail "a package morcelo is already installed here; remove it (apt-get purge morcelo) to run this test"
  finish
fi
work=$(mktemp -d)
window_pid="" display_pid=""
remove_package() {
  [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null
  wait 2>/dev/null
  "${apt[@]}" purge morcelo >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; fail "apt-get purge morcelo failed"; }
  rm -rf "$work"
}
trap 'remove_package; finish' EXIT
trap 'exit 1' INT TERM HUP

if ! "${apt[@]}" install --no-install-recommends "$deb" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "apt-get install $(basename "$deb") failed"
  exit
fi

# The command line, from where the package put it.
[ "$(/usr/bin/morcelo-cli --version)" = "morcelo-cli $version" ] ||
  fail "/usr/bin/morcelo-cli --version: $(/usr/bin/morcelo-cli --version 2>&1)"
head -c 2500000 /dev/urandom >"$work/photos.tar"
(cd "$work" && /usr/bin/morcelo-cli decouper -q --taille 700 photos.tar) ||
  fail "the installed morcelo-cli did not split"
[ "$(cd "$work" && echo photos.00?)" = "photos.001 photos.002 photos.003 photos.004" ] ||
  fail "pieces written: $(ls "$work")"
(cd "$work" && /usr/bin/morcelo-cli joindre -q photos.001) ||
  fail "the installed morcelo-cli did not join"
cmp "$work/photos.tar" "$work/photos_Copie.tar" || fail "the joined copy differs from the source"
# The checksums come from a library loaded only when they are asked for.
(cd "$work" && /usr/bin/morcelo-cli decouper -q --controle --taille 700 photos_Copie.tar &&
  sha256sum --quiet --strict -c photos_Copie.000) ||
  fail "the installed morcelo-cli did not write the list of checksums sha256sum checks"

# Built with Debian's hardening flags. Not hardening-check's control-flow test: bookworm's own
# start files (crt1.o) carry no IBT/SHSTK note, so that no program linked here passes it, the
# system's own included; that every function of ours starts with endbr64 shows -fcf-protection.
for program in /usr/bin/morcelo /usr/bin/morcelo-cli; do
  hardening-check --nocfprotection "$program" || fail "hardening-check $program"
  [ "$(objdump -d "$program" | grep -c endbr64)" -gt 0 ] ||
    fail "$program has no control-flow protection"
done
grep -qx 'MimeType=application/octet-stream;' /usr/share/applications/fr.morcelo.Morcelo.desktop ||
  fail "the desktop entry names no MIME type, so file managers do not offer it"

# Found where a user looks for them.
[ "$(man -w morcelo-cli)" = /usr/share/man/man1/morcelo-cli.1.gz ] || fail "man -w morcelo-cli: $(man -w morcelo-cli 2>&1)"
MANWIDTH=80 man morcelo 2>&1 | grep -q 'Decouper' || fail "man morcelo does not show the window's page"
loaded=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader morcelo-cli; complete -p morcelo-cli' 2>&1)
[ "$loaded" = 'complete -F _morcelo_cli morcelo-cli' ] || fail "bash-completion does not load it: $loaded"
loaded=$(zsh -f -c 'autoload -Uz compinit; compinit -u -D; print -r -- $_comps[morcelo-cli]' 2>&1)
[ "$loaded" = _morcelo-cli ] || fail "zsh's compinit does not find it: $loaded"
appstreamcli validate --no-net /usr/share/metainfo/fr.morcelo.Morcelo.metainfo.xml >"$work/validate.log" 2>&1 ||
  { cat "$work/validate.log"; fail "appstreamcli refuses the installed metadata"; }

# The installed window on a display of its own: it shows its window and keeps running.
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
(cd "$work" && QT_QPA_PLATFORM=xcb exec /usr/bin/morcelo) >"$work/window.log" 2>&1 &
window_pid=$!
shown=""
for _ in $(seq 150); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Morcelo !!"'; then
    shown=yes
    break
  fi
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$shown" ] || { cat "$work/window.log"; fail "the installed morcelo showed no window \"Morcelo !!\""; }
sleep 1
kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log"; fail "the installed morcelo ended by itself"; }
kill "$window_pid" 2>/dev/null
wait "$window_pid" 2>/dev/null
window_pid=""
kill "$display_pid" 2>/dev/null
wait "$display_pid" 2>/dev/null
display_pid=""

# Removed, and nothing of it left.
trap - EXIT
remove_package
for path in /usr/bin/morcelo /usr/bin/morcelo-cli /usr/share/man/man1/morcelo-cli.1.gz; do
  [ ! -e "$path" ] || fail "$path is still there after apt-get purge"
done

# In a fresh chroot of this release, as a user's first install: its dependencies pulled in, and
# nothing left after its purge. piuparts needs debootstrap and the archive this machine's apt
# uses; without them the check is skipped, saying why.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 2>/dev/null | grep -m1 -E '^https?://')
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if ! command -v piuparts >/dev/null; then
  echo "SKIP piuparts: not installed"
elif [ -z "$mirror" ] || [ -z "$release" ]; then
  echo "SKIP piuparts: no archive or release name found in apt's settings"
elif ! timeout 1200 piuparts -d "$release" -m "$mirror" --no-upgrade-test "$deb" \
  >"$scratch/piuparts.log" 2>&1; then
  if grep -qE "debootstrap|Command failed.*chroot" "$scratch/piuparts.log" &&
    ! grep -q "Copying .*\.deb to" "$scratch/piuparts.log"; then
    echo "SKIP piuparts: it could not make its chroot: $(grep -m1 -E 'ERROR|failed' "$scratch/piuparts.log")"
  else
    tail -40 "$scratch/piuparts.log"
    fail "piuparts"
  fi
else
  echo "piuparts: $(tail -1 "$scratch/piuparts.log")"
fi
finish
