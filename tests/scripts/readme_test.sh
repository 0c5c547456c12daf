#!/usr/bin/env bash
# Every command the README and the contributors' guide give in a shell block runs as written:
# the meter's own commands are run against the built meter (no meter running, so they answer as
# they would without one: never with a usage error), files they name are made first; scripts and
# benchmarks must exist; ctest lines must select tests; installs are only looked at.
# Usage: readme_test.sh PATH/TO/sonvale SOURCE-DIR BUILD-DIR
set -uo pipefail
sonvale=$(realpath "$1")
source_dir=$2
build_dir=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" "$work/files" && chmod 700 "$work/runtime"

# The commands of the ```sh blocks: one a line, comments and blank lines left out.
commands() {
  awk '/^```sh[[:space:]]*$/ { inside = 1; next } /^```/ { inside = 0; next }
       inside && $0 !~ /^[[:space:]]*(#|$)/ { print }' "$1"
}

# An audio file the example names, made as a few seconds of tone.
make_files() {
  local word
  for word in $1; do
    case "$word" in
      *.wav | *.flac | *.mp3 | *.ogg | *.opus | *.m4a)
        [ -e "$work/files/$word" ] || ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=997:duration=5" \
          -ac 2 "$work/files/$word" </dev/null || fail "could not make $word for an example" ;;
    esac
  done
}

checked=0
check() { # FILE LINE
  local file=$1 line=$2 first rest status
  # Environment assignments before the command are part of how it is run, not the command.
  rest=$line
  while [[ $rest =~ ^[A-Z_]+=[^[:space:]]*[[:space:]]+(.*)$ ]]; do rest=${BASH_REMATCH[1]}; done
  first=${rest%% *}
  checked=$((checked + 1))
  case "$first" in
    sonvale)
      make_files "$rest"
      # The first command of a pipeline: what follows reads what it prints.
      (cd "$work/files" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" \
        XDG_CONFIG_HOME="$work/config" timeout 60 bash -c "sonvale() { \"$sonvale\" \"\$@\"; }; ${rest%%|*}" \
        >"$work/out" 2>&1 </dev/null)
      status=$?
      if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
        fail "$file: '$line' exited $status: $(head -3 "$work/out")"
      elif grep -q '^Usage: sonvale' "$work/out" && [ "$status" -ne 0 ]; then
        fail "$file: '$line' is not understood: $(head -3 "$work/out")"
      fi ;;
    scripts/*)
      [ -x "$source_dir/$first" ] || fail "$file: '$line': no script $first" ;;
    build/*)
      [ -x "$build_dir/${first#build/}" ] || fail "$file: '$line': nothing built at $first" ;;
    ctest)
      local listed where=$build_dir
      # From the source folder where the line names the build folder itself.
      [[ $rest == *--test-dir* ]] && where=$source_dir
      listed=$(cd "$where" && eval "ctest -N ${rest#ctest}" 2>&1 </dev/null | sed -n 's/^Total Tests: //p')
      [ "${listed:-0}" -gt 0 ] || fail "$file: '$line' selects no test" ;;
    sudo | apt | apt-get | git | cd)
      ;;  # installs, clones and moves: looked at, not run
    *)
      fail "$file: '$line': a command of a kind this test does not know" ;;
  esac
}

for name in README.md CONTRIBUTING.md; do
  [ -f "$source_dir/$name" ] || continue
  while IFS= read -r line; do
    check "$name" "$line"
  done < <(commands "$source_dir/$name")
done
[ "$checked" -gt 0 ] || fail "no shell block found"
echo "$checked commands checked"
exit "$failed"
