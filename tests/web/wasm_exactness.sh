#!/bin/sh
# The song fixtures and random voices rendered by the WebAssembly build under
# node equal the native renders: render_fixtures prints one checksum of the
# output bytes per case, and both builds must print the same lines.
#   wasm_exactness.sh NATIVE_PROGRAM WASM_PROGRAM.js NODE
# Exits with 77 (skipped) when the web build or node is missing.
native=$1 wasm=$2 node=$3
[ -f "$wasm" ] || { echo "SKIPPED: no web build at $wasm (scripts/web.sh build)"; exit 77; }
[ -n "$node" ] && [ -x "$node" ] || { echo "SKIPPED: node is not installed"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$native" >"$work/native" || { echo "the native render failed"; exit 1; }
"$node" "$wasm" >"$work/wasm" || { echo "the WebAssembly render failed"; exit 1; }
cat "$work/native"
[ -s "$work/native" ] || { echo "no cases rendered"; exit 1; }
diff -u --label native --label WebAssembly "$work/native" "$work/wasm"
