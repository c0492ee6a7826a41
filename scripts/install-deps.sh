#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need.
# Idempotent: apt is asked only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git python3 clang-format
  qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5x11extras5-dev
  libqt5svg5-dev qttools5-dev-tools qttranslations5-l10n
  libavcodec-dev libavformat-dev libavdevice-dev libswscale-dev libswresample-dev
  libavutil-dev libx264-dev libyuv-dev libva-dev ffmpeg
  libmediainfo-dev mediainfo
  libx11-dev libx11-xcb-dev libxext-dev libxfixes-dev libxrandr-dev libxi-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-damage0-dev
  libxcb-xkb-dev
  libpulse-dev pulseaudio pulseaudio-utils
  xvfb xauth x11-utils x11-xserver-utils xdotool xcompmgr openbox xfwm4 imagemagick dbus-daemon
  tigervnc-standalone-server
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  gstreamer1.0-plugins-base-apps gstreamer1.0-libav
  fonts-wqy-microhei
  libcurl4-gnutls-dev openssl libssl-dev
  desktop-file-utils libglib2.0-bin libglib2.0-dev
  libzip-dev zlib1g-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
