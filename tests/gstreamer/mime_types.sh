#!/usr/bin/env bash
# The plugin's package installed into an empty root: its shared-mime-info
# entry names ORV and AHX modules by tag and by name, as GIO (and so a file
# manager) sees them. BUILD names the build folder, SONG an ORV module,
# ORVASM the assembler and AHX_TEXT an AHX module's text.
set -euo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$BUILD" --component gstreamer --prefix "$root/usr" > /dev/null
update-mime-database "$root/usr/share/mime"
export XDG_DATA_DIRS=$root/usr/share XDG_DATA_HOME=$root/home
cp "$SONG" "$root/ORV.Miravela"
cp "$SONG" "$root/untitled"
"$ORVASM" "$AHX_TEXT" "$root/tune.ahx"
cp "$root/tune.ahx" "$root/nameless"
printf 'ORV\001 not a module, but named as one\n' > "$root/notes.orv"
status=0
for case in ORV.Miravela:audio/x-orv untitled:audio/x-orv tune.ahx:audio/x-ahx nameless:audio/x-ahx \
  notes.orv:audio/x-orv; do
  file=${case%%:*} want=${case#*:}
  got=$(gio info -a standard::content-type "$root/$file" | sed -n 's/.*content-type: //p')
  [ "$got" = "$want" ] || { echo "FAIL: $file is '$got', not $want"; status=1; }
done
exit $status
