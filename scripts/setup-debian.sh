#!/bin/sh
# Installs what building and testing QVZIP needs on Debian, only what is
# missing, and makes the locales the tests use. Safe to run again.
set -e
packages="cmake g++ make zlib1g-dev libgtest-dev libgmock-dev locales zip unzip python3"
if [ "${1:-}" = "--tests" ]; then
  packages="$packages libarchive-tools p7zip-full"
fi
# --docs: the manual page tools; --package: what building, installing and
# checking the Debian package needs (the desktop tools without their X11
# recommendations).
apt_extra=""
case "${1:-}" in
  --docs)
    packages="mandoc groff-base man-db"
    apt_extra="--no-install-recommends" ;;
  --package)
    packages="cmake g++ make zlib1g-dev dpkg-dev man-db shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl"
    apt_extra="--no-install-recommends" ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $apt_extra $missing >/dev/null
fi
if [ "${1:-}" = "--tests" ]; then
  for loc in en_US de_DE en_GB; do
    if ! locale -a 2>/dev/null | grep -qi "^$loc.utf-\?8$"; then
      $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8" 2>/dev/null || true
    fi
  done
fi
