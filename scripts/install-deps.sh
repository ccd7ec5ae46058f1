#!/usr/bin/env bash
# Installs what building, running and testing the program need, from Debian's packages.
# Installs nothing that is already there; uses sudo when not run as root.
# Started with sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev
  qt6-charts-dev qt6-translations-l10n
  libsqlcipher-dev libsodium-dev libicu-dev libxlsxwriter-dev zlib1g-dev
  libpq-dev postgresql
  fonts-wine fonts-dejavu-core
  xvfb xauth imagemagick
  poppler-utils
  clang-format unzip lintian dpkg-dev fakeroot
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
if ! "${as_root[@]}" apt-get update -qq \
  || ! "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "Не удалось установить пакеты: ${missing[*]}" >&2
  echo "Нужны права администратора: запустите сценарий под root или от пользователя," >&2
  echo "которому sudo разрешено (он указан в sudoers), и проверьте доступ к репозиториям Debian." >&2
  exit 1
fi
