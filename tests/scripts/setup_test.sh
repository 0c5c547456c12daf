#!/usr/bin/env bash
# scripts/setup against recording stand-ins for apt-get, apt-cache, dpkg-query, sudo, id and
# the locale tools: what it would install, how, and in which order, on machines of several kinds.
# Usage: setup_test.sh PATH/TO/scripts/setup
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-ins. State lives in $STATE: installed (one package a line), lists (present once
# apt-get update ran), log (one line a call: "root|user command args").
mkdir -p "$work/bin"
for tool in bash grep env cat sed touch; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
stand_in() { printf '#!/bin/bash\n%s\n' "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
log='who=user; [ "${FAKE_UID:-0}" = 0 ] && who=root; echo "$who ${0##*/} $*" >> "$STATE/log"'
stand_in id "$log"'
[ "$1" = -u ] && echo "${FAKE_UID:-0}"'
stand_in dpkg-query "$log"'
pkg=${@: -1}; grep -qx "$pkg" "$STATE/installed" && echo "install ok installed"'
stand_in apt-cache "$log"'
[ -f "$STATE/lists" ]'
stand_in apt-get "$log"'
[ "${FAKE_UID:-0}" = 0 ] || [ "$1" = install -a "$2" = -s ] || { echo "apt-get: are you root?" >&2; exit 100; }
case "$1" in
update) touch "$STATE/lists" ;;
install)
  [ -f "$STATE/lists" ] || { echo "E: Unable to locate package" >&2; exit 100; }
  simulate=false
  for a in "$@"; do [ "$a" = -s ] && simulate=true; done
  if [ -n "${FAKE_CONFLICT:-}" ] && printf "%s\n" "$@" | grep -qx pulseaudio; then exit 100; fi
  $simulate || for a in "${@:2}"; do case "$a" in -*) ;; *) echo "$a" >> "$STATE/installed" ;; esac; done ;;
esac'
stand_in sudo "$log"'
FAKE_UID=0 exec "$@"'
stand_in locale '[ -n "${FAKE_LOCALE:-}" ] && echo de_DE.utf8; true'
stand_in localedef "$log"'
[ "${FAKE_UID:-0}" = 0 ]'

passed=0
failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $case_name: $what" >&2; fi
}

# run_setup NAME PROFILE [VAR=value...]: a fresh machine state, then scripts/setup.
run_setup() {
  case_name=$1; local profile=$2; shift 2
  export STATE="$work/$case_name"
  mkdir -p "$STATE"; : > "$STATE/installed"; : > "$STATE/log"
  if [ -n "${FAKE_LISTS:-}" ]; then touch "$STATE/lists"; fi
  env -i PATH="$work/bin" STATE="$STATE" "$@" bash "$setup" "$profile" > "$STATE/out" 2> "$STATE/err"
  status=$?
}
installs() { grep -E '^(root|user) apt-get install' "$STATE/log" | grep -v ' -s ' || true; }
installed_list() { cat "$STATE/installed"; }
has_package() { grep -qx "$1" "$STATE/installed"; }
every_install_keeps_packages() { ! installs | grep -v -q -- '--no-remove'; }
every_install_as_root() { ! installs | grep -q '^user'; }
no_test_or_server_package() {
  ! grep -E -q '^(pulseaudio|pulseaudio-utils|pipewire.*|wireplumber|dbus-daemon|libgtest-dev|libgmock-dev|googletest|libbenchmark-dev|libebur128-dev|libsndfile1-dev|poppler-utils|xvfb|xdotool|trayer|openbox|weston|xwayland|locales)$' "$STATE/installed"
}
update_before_install() {
  local u i
  u=$(grep -n 'apt-get update' "$STATE/log" | head -1 | cut -d: -f1)
  i=$(grep -n 'apt-get install' "$STATE/log" | grep -v ' -s ' | head -1 | cut -d: -f1)
  [ -n "$u" ] && [ -n "$i" ] && [ "$u" -lt "$i" ]
}

# A fresh machine (no package lists), as root, building and running only.
run_setup fresh-run run
check "exits 0" test "$status" -eq 0
check "reads the package lists before installing" update_before_install
check "installs the build set" has_package qt6-base-dev
check "installs the Linguist tools" has_package qt6-l10n-tools
check "installs libpulse headers" has_package libpulse-dev
check "never a sound server, test tool or benchmark library" no_test_or_server_package
check "every install carries --no-remove" every_install_keeps_packages
check "no 'Unable to locate package'" bash -c "! grep -q 'Unable to locate' '$STATE/err'"

# The tests on a machine whose lists are ready and with nothing in the way of pulseaudio.
FAKE_LISTS=1 run_setup test-plain test
check "exits 0" test "$status" -eq 0
for p in pipewire wireplumber pipewire-pulse pulseaudio pulseaudio-utils libgtest-dev poppler-utils xvfb; do
  check "installs $p" has_package "$p"
done
check "no update with lists present" bash -c "! grep -q 'apt-get update' '$STATE/log'"
check "every install carries --no-remove" every_install_keeps_packages
check "makes the de_DE.UTF-8 locale" grep -q localedef "$STATE/log"

# A PipeWire desktop, where pulseaudio would need pipewire-audio removed.
run_setup test-pipewire-desktop test FAKE_CONFLICT=1 FAKE_LOCALE=1
check "exits 0" test "$status" -eq 0
check "installs the private PipeWire server" has_package pipewire-pulse
check "never the pulseaudio daemon" bash -c "! grep -qx pulseaudio '$STATE/installed'"
check "says why not" grep -q 'not installing the pulseaudio daemon' "$STATE/out"
check "every install carries --no-remove" every_install_keeps_packages

# A user with sudo: every install through it.
run_setup user-sudo run FAKE_UID=1000
check "exits 0" test "$status" -eq 0
check "installs through sudo" every_install_as_root
check "installs something" bash -c "grep -q 'apt-get install' '$STATE/log'"
check "never a sound server, test tool or benchmark library" no_test_or_server_package

# A user without sudo: one clear line, nothing attempted.
rm "$work/bin/sudo"
run_setup user-no-sudo test FAKE_UID=1000
check "exits non-zero" test "$status" -ne 0
check "one line" test "$(wc -l < "$STATE/err")" -eq 1
check "names the command" grep -q 'apt-get install --no-install-recommends --no-remove .*qt6-base-dev' "$STATE/err"
check "installs nothing" test -z "$(installs)"
stand_in sudo "$log"'
FAKE_UID=0 exec "$@"'

# Everything already there (what the plain test case installed): no apt call at all.
FAKE_LISTS=1 run_setup complete test FAKE_LOCALE=1
cp "$work/test-plain/installed" "$STATE/installed"; : > "$STATE/log"
env -i PATH="$work/bin" STATE="$STATE" FAKE_LOCALE=1 bash "$setup" test > "$STATE/out" 2> "$STATE/err"; status=$?
check "exits 0" test "$status" -eq 0
check "calls apt for nothing" bash -c "! grep -q 'apt-' '$STATE/log'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
