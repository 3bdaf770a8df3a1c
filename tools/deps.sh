#!/usr/bin/env bash
# Installs the Debian packages the project needs. Checks first and installs only
# what is missing, so a second run is quick and needs no network.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config git
  libasio-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation dbus
  python3 python3-pymodbus python3-serial python3-serial-asyncio socat
  libmodbus-dev procps ser2net
  tshark poppler-utils python3-dbus
  lintian desktop-file-utils appstream help2man xdg-utils shared-mime-info libfile-mimeinfo-perl
)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
