#!/usr/bin/env bash
# Checks that every C++ file keeps the project's style (.clang-format) and prints the first
# differences where one does not.
set -eu
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  printf '%s\n' "$out" | head -40
  echo "Reformat with: clang-format -i \$(git ls-files '*.cpp' '*.h')"
  exit 1
fi
echo "format: every file keeps the project's style"
