#!/usr/bin/env bash
# Builds the Debian package of the programs: build-package/vurido_VERSION_ARCH.deb.
#
# The programs alone (no tests, no benchmarks) are built in build-package/ with the prefix /usr
# and Debian's build flags (dpkg-buildflags), the manual pages made from their --help by
# help2man; CPack's DEB generator lays them out as `cmake --install` does and asks
# dpkg-shlibdeps for the dependencies. lintian then checks the package: an error fails.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build-package

# Debian's hardening (all of it) and optimisation flags; CMake reads CFLAGS, CXXFLAGS and
# LDFLAGS when it first configures a tree, and has no CPPFLAGS of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVURIDO_BUILD_TESTS=OFF -DVURIDO_MAN_PAGES=ON >/dev/null
cmake --build "$build" -j"${VURIDO_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }

deb=$(ls "$build"/vurido_*.deb)
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$build/lintian.log"
echo "package: $deb"
