#!/usr/bin/env bash
# Installs what is missing, builds Brindlewave and runs every test
# (widget tests on Qt's offscreen platform). In CI the project is also built once with CMake's
# Makefile generator in parallel, so that both generators keep working.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWAVE_WERROR="$werror"
cmake --build build
if [ "${CI:-}" = "true" ]; then
    cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRINDLEWAVE_WERROR=ON -DBRINDLEWAVE_TESTS=OFF
    cmake --build build-make -j"$(nproc)"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 600
