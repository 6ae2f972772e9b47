#!/usr/bin/env bash
# Builds Kelvra and starts the intro.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target Kelvra
exec build/intro/Kelvra
