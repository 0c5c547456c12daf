#!/usr/bin/env bash
# The catalogue against the texts in the tree, and the built meter in the user's language.
# - lupdate, run over the same sources the update_translations target reads, finds no text the
#   catalogue lacks (unfinished) and none it keeps for a text gone from the code (vanished);
# - every translation keeps its source's place markers (%1, %2…, %n), or a value goes missing;
# - `sonvale --help` and a misuse's message come in German for a German user, in English for
#   one whose language has no catalogue or who puts English first.
# - Qt's own texts (its standard buttons) come in German with the meter's, where Debian's
#   qt6-translations-l10n is installed, and in English with them elsewhere.
# Usage: translation_test.sh LUPDATE LCONVERT CATALOGUE.ts SOURCES.lst INCLUDE_DIR... -- SONVALE PROBE
set -uo pipefail
lupdate=$1 lconvert=$2 catalogue=$3 sources=$4
shift 4
includes=()
while [ "$1" != -- ]; do includes+=("-I" "$1"); shift; done
sonvale=$2 probe=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lupdate on a copy: the committed file stays as it is.
cp "$catalogue" "$work/catalogue.ts"
"$lupdate" -locations none "${includes[@]}" "@$sources" -ts "$work/catalogue.ts" >"$work/lupdate.log" 2>&1 ||
  fail "lupdate failed: $(cat "$work/lupdate.log")"
found=$(sed -n 's/.*Found \([0-9]*\) source text.*/\1/p' "$work/lupdate.log")
[ "${found:-0}" -gt 50 ] || fail "lupdate found ${found:-no} texts in the tree: $(cat "$work/lupdate.log")"
if grep -q 'type="unfinished"\|type="vanished"\|type="obsolete"' "$work/catalogue.ts"; then
  fail "the catalogue is behind the code (build update_translations and translate):"
  grep -B3 'type="unfinished"\|type="vanished"\|type="obsolete"' "$work/catalogue.ts" | grep '<source>\|type=' | head -40
fi

# The place markers of each message, source and translations alike, through lconvert's PO form:
# one line per message, "markers of the source | markers of each translation".
"$lconvert" -of po -o "$work/catalogue.po" "$catalogue" || fail "lconvert cannot read the catalogue"
markers() { grep -o '%[0-9n]' <<<"$1" | sort -u | tr -d '\n'; }
awk '
  function flush() { if (have) print id "\037" plural "\037" strs; id = ""; plural = ""; strs = ""; have = 0; part = "" }
  /^msgid /        { flush(); have = 1; part = "id";     sub(/^msgid /, "");        id = $0; next }
  /^msgid_plural / { part = "plural"; sub(/^msgid_plural /, ""); plural = $0; next }
  /^msgstr/        { part = "str"; sub(/^msgstr(\[[0-9]\])? /, ""); strs = strs "\034" $0; next }
  /^"/             { if (part == "id") id = id $0; else if (part == "plural") plural = plural $0; else if (part == "str") { strs = strs $0 } ; next }
  END { flush() }' "$work/catalogue.po" | while IFS=$'\037' read -r id plural strs; do
  [ "$id" = '""' ] && continue  # the PO header
  want=$(markers "$id$plural")
  IFS=$'\034' read -r -a translations <<<"${strs#$'\034'}"
  for translation in "${translations[@]}"; do
    got=$(markers "$translation")
    # A plural's singular may say "one" rather than %n; every other marker must be kept.
    if [ "$got" != "$want" ] && ! { [ -n "$plural" ] && [ "$got" = "${want//%n/}" ]; }; then
      echo "FAIL: $id keeps ${got:-no markers}, not $want: $translation"
    fi
  done
done >"$work/markers.log"
[ -s "$work/markers.log" ] && { cat "$work/markers.log"; failed=1; }

# The built meter, in the user's language. Its options are the same words in every language.
options() { grep -o -- '^  --[a-z-]*' | tr -d ' ' | sort -u; }
asked() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@"; }  # the variables given, and no others
english=$(asked LANG=C.UTF-8 "$sonvale" --help)
[[ "$english" == "Usage: sonvale"* ]] || fail "without a language the help is not the English: $english"
for language in "LANG=de_DE.UTF-8" "LANGUAGE=de" "LC_ALL=de_DE.UTF-8" "LANGUAGE=fr:de"; do
  german=$(asked LANG=C.UTF-8 "$language" "$sonvale" --help)
  [[ "$german" == "Aufruf: sonvale"* ]] || fail "$language: the help is not in German: ${german%%$'\n'*}"
  [ "$(options <<<"$german")" = "$(options <<<"$english")" ] || fail "$language: the German help names other options"
done
misused=$(asked LANG=de_DE.UTF-8 "$sonvale" --bogus 2>&1 >/dev/null)
[[ "$misused" == "sonvale: unbekannte Option: --bogus"* ]] || fail "a misuse is not told in German: ${misused%%$'\n'*}"
# A language without a catalogue, or English put first, is English, German desktop or not.
for variables in "LANG=fr_FR.UTF-8" "LANG=de_DE.UTF-8 LANGUAGE=xx" "LANG=de_DE.UTF-8 LANGUAGE=en:de" \
                 "LANG=de_DE.UTF-8 LANGUAGE=en_GB"; do
  # shellcheck disable=SC2086 # each word of the case is a variable of its own
  help=$(asked $variables "$sonvale" --help)
  [ "$help" = "$english" ] || fail "$variables: the help is not the English one: ${help%%$'\n'*}"
done

# Qt's catalogue follows the meter's: German with German (where it is installed), none where
# the meter speaks English.
qt_translations=$("$(dirname "$lupdate")/qtpaths" --query QT_INSTALL_TRANSLATIONS)
cancel=Cancel
[ -e "$qt_translations/qtbase_de.qm" ] && cancel=Abbrechen
while IFS='|' read -r variables strip button; do
  # shellcheck disable=SC2086 # each word of the case is a variable of its own
  got=$(asked $variables "$probe" | paste -sd '|')
  [ "$got" = "$strip|$button" ] || fail "$variables: the strip's title and Qt's button read \"$got\", not \"$strip|$button\""
done <<CASES
LANG=de_DE.UTF-8|Sonvale-Leiste|$cancel
LANG=fr_FR.UTF-8|Sonvale strip|Cancel
LANG=de_DE.UTF-8 LANGUAGE=en:de|Sonvale strip|Cancel
CASES

[ "$failed" -eq 0 ] && echo "translation_test: passed"
exit "$failed"
