#!/usr/bin/env bash
# Checks that libraries export exactly the orv_player_ functions the
# packages' symbols file lists, and nothing else.
#
#   scripts/exported-names.sh LIBRARY...
#
# LIBRARY: an ELF shared library (its dynamic symbols), a static archive
# (its defined external names) or a Windows DLL (its export table).
# NM and OBJDUMP name the tools for another target (default: nm, objdump).
set -euo pipefail
nm=${NM:-nm}
objdump=${OBJDUMP:-objdump}
expected=$(awk '/^ / { sub(/@Base.*/, ""); print $1 }' "$(dirname "$0")/../cmake/debian/liborv-replay1.symbols" | sort)
status=0
for lib in "$@"; do
  case "$lib" in
    *.dll)
      # The name table of the export directory: "[ordinal] name" lines.
      names=$("$objdump" -p "$lib" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                                        on && /^\t\[/ { print $NF; next } on { on = 0 }')
      ;;
    *.a | *.lib) names=$("$nm" --defined-only --extern-only "$lib" | awk 'NF == 3 { print $3 }') ;;
    *) names=$("$nm" -D --defined-only "$lib" | awk '{ print $3 }') ;;
  esac
  if ! difference=$(diff <(echo "$expected") <(sort <<<"$names")); then
    echo "exported-names.sh: $lib: names missing (<) or foreign (>):" >&2
    echo "$difference" >&2
    status=1
  else
    echo "$lib: the $(wc -l <<<"$expected") orv_player_ names, no other"
  fi
done
exit $status
