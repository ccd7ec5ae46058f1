#!/usr/bin/env bash
# Installs what is needed, builds the program (release) and starts it in the current folder.
# Where the program's database file (baza.dat here, or database/file of the settings) is not
# there yet, creates it first with a key of its own and prints the administrator's name and a
# generated password once; not when the program uses a server (PEDASSESS_DATABASE_URL or
# database/url in the settings). Started with sh, it runs itself again under bash.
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

# Where the program will look, as the tool reads the settings (the user's file, then the
# computer's /etc/xdg/pedassess/pedassess.ini): the file of database/file, else baza.dat here.
settings="$("$build/pedassess-db" config)"
file="$(sed -n 's/^database\/file = .* (полный путь \(.*\))$/\1/p' <<< "$settings")"
if grep -q '^database/url = не задан' <<< "$settings" && [ -n "$file" ] && [ ! -e "$file" ]; then
  # A new file gets a random key of its own, kept in the user's settings file (mode 0600).
  "$build/pedassess-db" init --file "$file" --admin "Администратор" --generate-password
fi
exec "$build/pedassess"
