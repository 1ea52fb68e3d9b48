#!/usr/bin/env bash
# Every text of the sources has its English translation: lupdate, run over
# the sources into a copy of the English file, finds no text that is new or
# unfinished there, and no translation in it is still in Russian.
#
#   translations_complete.sh <lupdate> <source folder> <tavune_en.ts>
set -euo pipefail
lupdate=$1
sources=$2
english=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$english" "$work/tavune_en.ts"
if ! "$lupdate" -no-obsolete -locations none "$sources" -extensions cpp,h,qml \
    -ts "$work/tavune_en.ts" >"$work/lupdate.log" 2>&1; then
  cat "$work/lupdate.log" >&2
  exit 1
fi

status=0
if grep -q 'type="unfinished"' "$work/tavune_en.ts"; then
  echo "texts without an English translation (run the update_translations target and translate them):" >&2
  grep -B1 'type="unfinished"' "$work/tavune_en.ts" | grep '<source>' >&2
  status=1
fi
if ! cmp -s "$english" "$work/tavune_en.ts"; then
  echo "lupdate changes $english (texts added or gone):" >&2
  diff "$english" "$work/tavune_en.ts" >&2 || true
  status=1
fi
if LC_ALL=C.UTF-8 grep -nP '<(translation|numerusform)>[^<]*\p{Cyrillic}' "$english" >&2; then
  echo "translations above are still in Russian" >&2
  status=1
fi
exit $status
