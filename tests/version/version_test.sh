#!/usr/bin/env bash
# version_test.sh VERSION ORVPLAY ORVASM ORVDUMP SOURCE BUILD: the tools, their
# man pages, the public header, the pkg-config file, the CMake package and
# the Debian changelog all say VERSION (the intro's caption is its own text).
set -uo pipefail
version=$1 orvplay=$2 orvasm=$3 orvdump=$4 src=$5 build=$6
full=$version
[[ $full =~ ^[0-9]+\.[0-9]+$ ]] && full=$version.0
failed=0
says() { # WHAT ACTUAL EXPECTED
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1 says '$2', not '$3'"
    failed=1
  fi
}
says "orvplay --version" "$("$orvplay" --version)" "orvplay $version (liborv_replay $full)"
says "orvasm --version" "$("$orvasm" --version)" "orvasm $version"
says "orvdump --version" "$("$orvdump" --version)" "orvdump $version"
for page in orvplay orvasm orvdump; do
  says "$page.1" "$(zcat "$build/tools/$page/$page.1.gz" | sed -n 's/^\.TH .* "\(Kelvra [^"]*\)".*/\1/p')" \
    "Kelvra $version"
done
header=$(sed -n 's/^#define ORV_PLAYER_VERSION_\(MAJOR\|MINOR\|PATCH\) \+\([0-9]\+\).*/\2/p' \
  "$src/replayer/include/orv_player.h" | paste -sd.)
says "orv_player.h" "$header" "$full"
says "orv_replay.pc" "$(sed -n 's/^Version: //p' "$build/replayer/orv_replay.pc")" "$version"
says "orv_replayConfigVersion.cmake" \
  "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' "$build/replayer/orv_replayConfigVersion.cmake")" "$version"
says "the Debian changelog" "$(sed -n '1s/^kelvra (\([^)]*\)).*/\1/p' "$src/cmake/debian/changelog")" "$version"
# No text left behind with another version of Kelvra in it.
stale=$(grep -rnE "Kelvra [0-9]+\.[0-9]+|\"[0-9]+\.[0-9]+\.[0-9]+\"" "$src/replayer/include" "$src/tools" \
  --include='*.h' --include='*.cpp' --include='*.1' | grep -v "@PROJECT_VERSION@")
[ -z "$stale" ] || { echo "FAIL: a version written out by hand: $stale"; failed=1; }
[ $failed -eq 0 ] && echo "every place says $version"
exit $failed
