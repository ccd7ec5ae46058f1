#!/usr/bin/env bash
# The windows connect every signal through connectGuarded (kit/handler.h), so that nothing a
# handler throws can reach Qt's event loop. Prints each plain connect() in a window's folder.
set -eu
cd "$(dirname "$0")/.."
if grep -nE '(^|[^A-Za-z_])(QObject::)?connect\(' app/*.cpp questionnaire/*.cpp results/*.cpp admin/*.cpp; then
  echo "these connections bypass connectGuarded"
  exit 1
fi
echo "handlers: every window connects through connectGuarded"
