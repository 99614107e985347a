#!/usr/bin/env bash
# Makes the Debian package: a Release build for the prefix /usr, packed by
# CPack (dependencies from dpkg-shlibdeps, plus what is loaded at run time).
#   bash scripts/package.sh     ->  build/package/pavoke_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
# Debian's own compiler and linker flags, with every hardening feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPAVOKE_TESTS=OFF -DPAVOKE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build/package -j "$(nproc)"
rm -f build/package/pavoke_*.deb
(cd build/package && cpack -G DEB)
ls build/package/pavoke_*.deb
