#!/usr/bin/env bash
# Installs what building, running and testing the program need, from Debian's packages.
# Installs nothing that is already there; uses sudo when not run as root.
# Started with sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

packages=(
  # building
  cmake g++ make pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev qt6-charts-dev
  libsqlcipher-dev libsodium-dev libicu-dev libxlsxwriter-dev zlib1g-dev libpq-dev
  # running: Qt's Russian dialogs, Tahoma and the report's DejaVu Sans, a virtual screen
  # (xvfb-run) where there is no desktop
  qt6-translations-l10n fonts-wine fonts-dejavu-core xvfb xauth
  # testing: a private PostgreSQL server, PDFs and workbooks read back, the code's format
  postgresql poppler-utils unzip clang-format
  # the Debian package and its check (CPack finds the programs' libraries with file and
  # dpkg-shlibdeps)
  dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# apt-get without questions; through sudo the variable is passed with env, because sudo
# drops the caller's environment.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null 2>&1; then
    echo "Не хватает пакетов: ${missing[*]}" >&2
    echo "Чтобы их установить, нужны права администратора, а команды sudo в системе нет." >&2
    echo "Запустите этот сценарий под root (например, «su -c 'bash scripts/install-deps.sh'»)" >&2
    echo "или установите sudo и добавьте своего пользователя в группу sudo (файл sudoers)." >&2
    exit 1
  fi
  as_root=(sudo "${as_root[@]}")
fi
echo "Устанавливаются пакеты: ${missing[*]}"
# Another apt-get (an automatic update, a second terminal) holds dpkg's lock for a while: wait
# for it instead of failing at once.
apt_get=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600)
if ! "${apt_get[@]}" update -qq \
  || ! "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "Не удалось установить пакеты: ${missing[*]}" >&2
  echo "Причина — в сообщении apt-get выше. Чаще всего нет доступа к репозиториям Debian" >&2
  echo "(проверьте сеть и /etc/apt/sources.list) или прав администратора (запустите сценарий" >&2
  echo "под root или от пользователя, которому sudo разрешено в sudoers)." >&2
  exit 1
fi
