#!/usr/bin/env bash
# Builds the Debian package as an administrator would (a release build of its own, in the
# folder "package" inside the build folder given) and checks it as they would meet it: its
# files, its dependencies, lintian without errors or warnings, and the commands running from
# an unpacked copy. Exits 77 (skipped) only where lintian is missing.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1/package"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if ! { cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}" \
  && cmake --build "$build" -j"$(nproc)" --target package; } > "$build.log" 2>&1; then
  tail -n 30 "$build.log"; echo "the package could not be built (whole log: $build.log)"; exit 1
fi
deb=$(ls "$build"/pedassess_*_amd64.deb)
list=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
for path in ./usr/bin/pedassess ./usr/bin/pedassess-db ./usr/share/applications/pedassess.desktop \
  ./usr/share/icons/hicolor/48x48/apps/pedassess.png ./usr/share/icons/hicolor/256x256/apps/pedassess.png \
  ./usr/share/man/ru/man1/pedassess.1.gz ./usr/share/man/ru/man1/pedassess-db.1.gz \
  ./usr/share/man/man1/pedassess.1.gz ./usr/share/man/man1/pedassess-db.1.gz \
  ./usr/share/doc/pedassess/copyright; do
  grep -qx -- "$path" <<< "$list" || { echo "the package lacks $path"; fail=1; }
done
if grep -q 'pedassess-bench\|pedassess-icons' <<< "$list"; then
  echo "the package holds a developer's tool"; fail=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libsqlcipher0 libsodium23 qt6-translations-l10n; do
  grep -q "$lib" <<< "$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-wine" ] || { echo "fonts-wine is not recommended"; fail=1; }
grep -q '^Categories=Education;' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/pedassess.desktop) \
  || { echo "the menu entry is not in Education"; fail=1; }

# The commands run from the unpacked package (no database needed to print the usage).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
set +e
usage=$(ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/pedassess-db" 2>&1)
code=$?
set -e
if [ "$code" -ne 2 ] || ! grep -q 'Использование' <<< "$usage"; then
  echo "pedassess-db from the package does not run: $code $usage"; fail=1
fi
zcat "$root/usr/share/man/ru/man1/pedassess-db.1.gz" | grep -q 'export' || { echo "the manual page lacks export"; fail=1; }
zcat "$root/usr/share/man/man1/pedassess.1.gz" | grep -q '^\.SH SYNOPSIS' \
  || { echo "the English manual page of pedassess is not English"; fail=1; }

if ! command -v lintian > /dev/null; then
  echo "lintian is not installed: the package was not checked by it (scripts/install-deps.sh installs it)"
  [ "$fail" -eq 0 ] && exit 77
  exit 1
fi
# An error or a warning fails (hardening flags and an English manual page included).
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "lintian reports errors or warnings"; fail=1
fi
grep -v 'running with root privileges' <<< "$report" || true
[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") holds what it should and lintian finds no error"
exit "$fail"
