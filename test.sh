#!/usr/bin/env bash
# Installs what is missing, builds Brindlewave and runs every test
# (widget tests on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWAVE_WERROR="$werror"
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 600
