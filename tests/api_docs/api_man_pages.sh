#!/usr/bin/env bash
# LIBRARY names the shared library, SOURCE the source folder.
set -uo pipefail
status=0
names=$(nm -D --defined-only "$LIBRARY" | awk '$3 ~ /^orv_player_/ { print $3 }')
[ -n "$names" ] || { echo "FAIL: no orv_player_ names in $LIBRARY"; exit 1; }
for name in $names; do
  [ -f "$SOURCE/replayer/man/$name.3" ] || { echo "FAIL: $name has no man page"; status=1; }
done
python3 "$SOURCE/scripts/api-man-pages.py" --check || status=1
# Each page reads without a warning of man's formatter.
for page in "$SOURCE"/replayer/man/*.3; do
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "FAIL: ${page##*/}: $warnings"; status=1; }
done
exit $status
