#!/usr/bin/env bash
# scripts/install-deps.sh: installs the Debian packages and the Japanese locale the build and tests need,
# and, where the machine runs 32-bit code (scripts/runs32.sh), Wine's 32-bit loader for the product.
set -euo pipefail
packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick locales
          fonts-ipafont-gothic fonts-ipafont-mincho googletest cmake make python3 binutils)
install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then echo "install as root: ${missing[*]}" >&2; exit 1; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing "${packages[@]}"
# The probe needs the assembler and linker of binutils, so it comes after them.
source "$(dirname "$0")/runs32.sh"
if runs_32bit_code; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then echo "install as root: the i386 architecture and wine32:i386" >&2; exit 1; fi
    dpkg --add-architecture i386
  fi
  install_missing wine32:i386
fi
# Wine takes its ANSI code page (932) from this locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sed -i 's/^# *ja_JP.UTF-8/ja_JP.UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
