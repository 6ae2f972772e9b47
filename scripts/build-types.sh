#!/usr/bin/env bash
# Builds Kelvra and runs every test in each standard CMake build type, each
# in a build folder of its own: Debug, Release, MinSizeRel in build-<type>/,
# RelWithDebInfo (the default) in build/. Other options go on to test.sh.
#
#   scripts/build-types.sh [--busy] [TYPE...]     # default: all four
set -uo pipefail
cd "$(dirname "$0")/.."

types=()
options=()
for arg in "$@"; do
  case "$arg" in
    --*) options+=("$arg") ;;
    *) types+=("$arg") ;;
  esac
done
[ ${#types[@]} -gt 0 ] || types=(Debug Release RelWithDebInfo MinSizeRel)

failed=()
for type in "${types[@]}"; do
  echo "=== $type"
  if [ "$type" = RelWithDebInfo ]; then
    scripts/test.sh "${options[@]}" || failed+=("$type")
  else
    scripts/test.sh --build-type "$type" "${options[@]}" || failed+=("$type")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "build-types: failed in ${failed[*]}"
  exit 1
fi
echo "build-types: passed in ${types[*]}"
