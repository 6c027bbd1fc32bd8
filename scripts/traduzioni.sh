#!/usr/bin/env bash
# The catalogues against the code.
#   scripts/traduzioni.sh             updates translations/ from the sources:
#                                     new texts come in untranslated, texts
#                                     gone from the code are dropped
#   scripts/traduzioni.sh --verifica  changes nothing; fails, listing them,
#                                     when a text of the code has no finished
#                                     translation in a catalogue
# The window's texts (ui/, tr() and QT_TRANSLATE_NOOP) are Qt's, in
# translations/fonivar_LANG.ts; the core's and fonivar-cli's (ErroreMsg,
# ErroriMsg and ChiediSiNo's literals, traduci, traduciCon and N_) are
# gettext's, in translations/LANG.po. LUPDATE names Qt's lupdate when it is
# not on the path.
set -euo pipefail
cd "$(dirname "$0")/.."
verifica=0
[[ "${1:-}" == "--verifica" ]] && verifica=1
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mapfile -t core < <(find song store play platform tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
# xgettext warns of every msgid that is not ASCII: its words are shown only
# when it fails.
estrai() {
  xgettext --from-code=UTF-8 --language=C++ --no-location --sort-output -k "$@" \
    -o - "${core[@]}" 2>"$tmp/avvisi" || { cat "$tmp/avvisi" >&2; return 1; }
}
# A function's two texts need two runs: xgettext takes one argument a keyword.
estrai -kErroreMsg:1 -kChiediSiNo:1 -ktraduci -ktraduciCon -kN_ >"$tmp/a.pot"
estrai -kErroreMsg:2 -kErroriMsg:2 -kChiediSiNo:2 >"$tmp/b.pot"
msgcat --use-first --sort-output "$tmp/a.pot" "$tmp/b.pot" | sed '/^"POT-Creation-Date: /d' >"$tmp/fonivar.pot"

status=0
for po in translations/*.po; do
  if ((verifica)); then
    # Untranslated, fuzzy and missing entries all count as missing.
    if ! msgcmp "$po" "$tmp/fonivar.pot" 2>/dev/null; then
      echo "$po: texts of the code with no translation:" >&2
      msgmerge --quiet --no-fuzzy-matching --no-location "$po" "$tmp/fonivar.pot" -o "$tmp/nuovo.po"
      { msgattrib --untranslated --no-obsolete "$tmp/nuovo.po"; msgattrib --only-fuzzy --no-obsolete "$tmp/nuovo.po"; } |
        awk 'BEGIN { RS = "" } !/Content-Type:/ { print $0 "\n" }' >&2
      status=1
    fi
  else
    msgmerge --quiet --no-fuzzy-matching --no-location --sort-output "$po" "$tmp/fonivar.pot" -o "$tmp/nuovo.po"
    msgattrib --no-obsolete "$tmp/nuovo.po" -o "$po"
  fi
done

for ts in translations/fonivar_*.ts; do
  cp "$ts" "$tmp/nuovo.ts"
  "$lupdate" -silent -no-obsolete -locations none -extensions cpp,h -I . ui -ts "$tmp/nuovo.ts" >&2
  if ((verifica)); then
    if grep -q 'type="unfinished"' "$tmp/nuovo.ts"; then
      echo "$ts: texts of the window with no translation:" >&2
      grep -B2 'type="unfinished"' "$tmp/nuovo.ts" | grep '<source>' >&2
      status=1
    fi
  else
    cp "$tmp/nuovo.ts" "$ts"
  fi
done
exit $status
