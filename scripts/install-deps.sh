#!/usr/bin/env bash
# Installs what the build, the tests and the local run need, with apt-get, when something is
# missing. Silent and quick when everything is already there.
set -euo pipefail
packages=(g++ cmake ninja-build qt6-base-dev libpq-dev postgresql zlib1g-dev libjpeg-dev
          libgtest-dev libgmock-dev fonts-dejavu-core fonts-liberation poppler-utils
          python3 libxml2-utils python3-openpyxl nodejs libfreetype-dev libfontconfig-dev qpdf lld
          libxcb1-dev libx11-dev  # the pointer's buttons as the X server holds them
          xvfb xauth xdotool x11-utils x11-xkb-utils x11-apps openbox xclip
          x11-xserver-utils  # xrandr: the editors' real-X drive cuts the screen into two monitors
          qt6-translations-l10n xdg-utils shared-mime-info
          libqt6sql6-psql  # Qt's PostgreSQL driver, the peer of bench_ado
          # the programs the exported files are opened in (tools/exchangecheck): the office
          # suite's spreadsheet and word processor without their desktop parts, a headless browser
          libreoffice-calc-nogui libreoffice-writer-nogui chromium-headless-shell)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/sdelka-apt.log 2>&1; then
  $sudo apt-get update -q >>/tmp/sdelka-apt.log 2>&1 || true
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/sdelka-apt.log 2>&1 \
    || { tail -20 /tmp/sdelka-apt.log; echo "apt-get failed (log: /tmp/sdelka-apt.log)"; exit 1; }
fi
