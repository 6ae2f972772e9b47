// Whether the browser runs WebAssembly SIMD, which the replayer's mixer is
// built with: a module of one function that returns an i8x16.splat.
'use strict';

window.kelvraWasmSimd = typeof WebAssembly === 'object' && WebAssembly.validate(new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));
window.kelvraNoSimdText = 'This browser cannot play the music: it lacks WebAssembly SIMD.';
