#!/usr/bin/env bash
# Installs every Debian package Pavoke needs to build, test and run.
# Idempotent: when everything is present it only asks dpkg and returns.
#   bash scripts/bootstrap.sh              # build, test, run, make the package
#   bash scripts/bootstrap.sh package-check  # and the tools that check the package
set -euo pipefail

PACKAGES=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  libsqlite3-dev sqlite3 zlib1g-dev libdeflate-dev
  libboost-regex-dev libcurl4-openssl-dev
  qt6-base-dev libsimpleini-dev
  libcpp-httplib-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev rapidjson-dev libgmime-3.0-dev
  fonts-ipafont-gothic
  xvfb xauth
  dpkg-dev file
)
if [ "${1:-}" = package-check ]; then
  PACKAGES+=(lintian appstream desktop-file-utils groff man-db debootstrap util-linux)
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
