#!/usr/bin/env bash
# Checks that every folder includes only its own headers and those of the layers below it:
# data ← model ← exports ← kit ← questionnaire, results, admin ← app ← tools. Prints each include
# that points upward or sideways and fails if there is one.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

allowed() {
  case "$1" in
    data) echo "data" ;;
    model) echo "data model" ;;
    exports) echo "data model exports" ;;
    kit) echo "data model exports kit" ;;
    questionnaire | results | admin) echo "data model exports kit $1" ;;
    app) echo "data model exports kit questionnaire results admin app" ;;
    tools | tools/db | tests) echo "data model exports kit questionnaire results admin app tools tests" ;;
  esac
}

bad=0
for folder in data model exports kit questionnaire results admin app tools tools/db; do
  ok=" $(allowed "$folder") "
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(printf '%s\n' "$line" | sed -E 's/.*#include "([^/"]+)\/.*/\1/')
    case "$ok" in
      *" $target "*) ;;
      *) echo "$file includes $target/, a layer above or beside $folder/"; bad=1 ;;
    esac
  done < <(grep -HE '^#include "[^/"]+/' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
# The data layer, the model and the exports are plain C++ over QtCore: no widget header.
if grep -nE '^#include <Q(Widget|Dialog|Label|Abstract(Button|ItemView)|Application|Painter|Pixmap)' data/* model/* exports/* 2>/dev/null; then
  echo "data/, model/ and exports/ must not include widget or painting headers"
  bad=1
fi
[ "$bad" -eq 0 ] && echo "layers: every include points downward"
exit "$bad"
