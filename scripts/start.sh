#!/usr/bin/env bash
# Installs what is needed, builds the program (release) and starts it in the current folder.
# Where the folder has no baza.dat yet, creates one first and prints the administrator's
# name and a generated password once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" -j"$(nproc)"

if [ ! -e baza.dat ]; then
  "$build/pedassess-db" init --admin "Администратор" --generate-password
fi
exec "$build/pedassess"
