#!/bin/sh
# Installs what QVZIP needs on Debian, only what is missing. Safe to run
# again; as root it needs no sudo.
#   (no argument)  building the programs
#   --tests        building and running every test, and the locales they use
#   --docs         linting the manual pages
#   --format       checking the code's format
#   --package      building, installing and checking the Debian package
set -e
build="cmake g++ make zlib1g-dev libdeflate-dev libisal-dev libssl-dev libbz2-dev liblzma-dev libzstd-dev"
apt_extra=""
case "${1:-}" in
  "") packages="$build" ;;
  --tests) packages="$build libgtest-dev libgmock-dev locales zip unzip python3 libarchive-tools p7zip-full" ;;
  # The tools alone, not their recommendations (X11 for the desktop tools).
  --docs)
    packages="mandoc groff-base man-db"
    apt_extra="--no-install-recommends" ;;
  --format)
    packages="clang-format git"
    apt_extra="--no-install-recommends" ;;
  # file: CPack looks at each packaged file with it to find the programs
  # whose library dependencies dpkg-shlibdeps works out.
  --package)
    packages="$build dpkg-dev file man-db shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl"
    apt_extra="--no-install-recommends" ;;
  *)
    echo "usage: $0 [--tests | --docs | --format | --package]" >&2
    exit 2 ;;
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
