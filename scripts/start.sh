#!/usr/bin/env bash
# Installs what is needed, builds the program (release) and starts it in the current folder.
# Where the folder has no baza.dat yet, creates one first and prints the administrator's
# name and a generated password once; not when the program uses a server (PEDASSESS_DATABASE_URL
# or database/url in the settings file). Started with sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

# The program shows windows: without a graphical session nothing is built or created.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Программе нужен графический сеанс, а его нет (не заданы DISPLAY, WAYLAND_DISPLAY и QT_QPA_PLATFORM)." >&2
  echo "Запустите команду из терминала на рабочем столе или, например для проверки," >&2
  echo "на виртуальном экране: xvfb-run -a sh scripts/start.sh" >&2
  exit 1
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" -j"$(nproc)"

settings="${XDG_CONFIG_HOME:-$HOME/.config}/pedassess/pedassess.ini"
if [ -z "${PEDASSESS_DATABASE_URL:-}" ] && ! grep -qsE '^url *= *[^ ]' "$settings" && [ ! -e baza.dat ]; then
  "$build/pedassess-db" init --admin "Администратор" --generate-password
fi
exec "$build/pedassess"
