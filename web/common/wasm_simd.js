// Whether the browser runs WebAssembly, and WebAssembly SIMD, which the
// replayer's faster mixer is built with (a module of one function that
// returns an i8x16.splat). Each program is also built without SIMD, as
// NAME-portable.js with the same samples: kelvraProgram names the one this
// browser runs.
'use strict';

self.kelvraWasm = typeof WebAssembly === 'object';
self.kelvraWasmSimd = self.kelvraWasm && WebAssembly.validate(new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));
self.kelvraProgram = (name) => `${name}${self.kelvraWasmSimd ? '' : '-portable'}.js`;
self.kelvraNoWasmText = 'This browser cannot play the music: it lacks WebAssembly.';

// What a host must allow when the program cannot start: one line for the
// page, from the reason the browser gave.
self.kelvraHostText = (what, reason) => {
  if (location.protocol === 'file:')
    return `${what} cannot start from a file: it must be served over http or https (scripts/web.sh serve, or any web server).`;
  if (/unsafe-eval|Content Security Policy/i.test(String(reason)))
    return `${what} cannot start: this site's Content-Security-Policy must allow 'wasm-unsafe-eval' in script-src.`;
  return `${what} cannot start: ${reason}`;
};
