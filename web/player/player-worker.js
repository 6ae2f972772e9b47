// The player page's replayer, in a worker of its own so that renders, seeks
// and durations never hold up the page. The page runs two: one plays (it
// renders the writes for the audio worklet, which the page passes on), the
// other finds durations and renders WAV files, so neither stalls the sound.
//
// Messages in: {open: token, bytes, subsong, seconds, reset}, {play: on},
// {finished: serial}, {subsong: n}, {seek: seconds}, {restart: true},
// {mute: channel, on}, {solo: channel, on}, {close: true},
// {duration: subsong, token}, {save: id, subsong, frames}, {taken: id}
// (the page has a piece of the save), {cancel: id}.
// Messages out: {ready: maxBytes}, {opened: token, info} or
// {failed: token, text}, {audio: message for the worklet}, {state},
// {drained: token} (the song ended and its last write is at the worklet),
// {duration: subsong, token, seconds, capped}, {chunk: id, bytes, frames},
// {saved: id}, {saveFailed: id, text}.
'use strict';

// In a scope of its own: orvplayer.js shares the worker's global one.
(function () {
  const kWriteFrames = 1920; // frames per write to the worklet
  const kWritesAhead = 2; // writes not yet finished at the worklet
  const kSaveChunk = 65536; // frames per piece of a WAV file

  self.Module = {
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    // A program the host does not let the browser compile (its
    // Content-Security-Policy) ends here; the page says what to allow.
    onAbort: (reason) => postMessage({broken: String(reason)}),
    onRuntimeInitialized: () => {
      buffer = Module._malloc(4 * kWriteFrames);
      self.onmessage = (event) => receive(event.data);
      postMessage({ready: Module._web_player_max_module_size()});
    },
  };

  let buffer = 0; // kWriteFrames frames of int16 stereo in the program's memory
  let player = 0, token = 0, moduleBytes = null;
  let playing = false, ended = false, drained = false, serial = 0;
  const outstanding = new Set();
  const cancelled = new Set();

  // Names are the module's bytes: ISO-8859-1, one character per byte.
  function latin1(address) {
    if (!address) return '';
    const heap = Module.HEAPU8;
    let end = address;
    while (heap[end]) ++end;
    return String.fromCharCode(...heap.subarray(address, end));
  }

  // A player for bytes in the program's memory, or the loader's reason.
  function openPlayer(bytes) {
    const data = Module._malloc(Math.max(bytes.length, 1));
    Module.HEAPU8.set(bytes, data);
    const opened = Module._web_player_open(data, bytes.length);
    Module._free(data);
    return opened ? {player: opened} : {text: Module.UTF8ToString(Module._web_player_error())};
  }

  function describe(p) {
    const instruments = [];
    for (let i = 1; i <= Module._orv_player_instrument_count(p); ++i)
      instruments.push(latin1(Module._orv_player_instrument_name(p, i)));
    return {
      name: latin1(Module._orv_player_name(p)),
      format: Module.UTF8ToString(Module._orv_player_format(p)),
      channels: Module._orv_player_channels(p),
      positions: Module._orv_player_positions(p),
      subsongs: Module._orv_player_subsong_count(p),
      instruments,
    };
  }

  function sendState() {
    if (!player) return;
    const s = (field) => Module._web_player_state(player, field);
    const channels = [];
    for (let c = 0, n = Module._orv_player_channels(player); c < n; ++c) channels.push(Module._web_player_channel(player, c));
    postMessage({state: {token, subsong: s(0), position: s(1), row: s(2), seconds: s(6), frame: s(7), ended, channels}});
  }

  // Keeps kWritesAhead writes at the worklet while playing.
  function pump() {
    while (player && playing && !ended && outstanding.size < kWritesAhead) {
      const n = Module._orv_player_render(player, buffer, kWriteFrames);
      if (n === 0) {
        ended = true;
        break;
      }
      const samples = Module.HEAPU8.slice(buffer, buffer + 4 * n).buffer;
      postMessage({audio: {write: ++serial, samples}}, [samples]);
      outstanding.add(serial);
    }
    sendState();
    if (ended && outstanding.size === 0 && !drained) {
      drained = true;
      postMessage({drained: token});
    }
  }

  // Drops what the worklet still holds, after a seek or a change of subsong.
  function restart() {
    postMessage({audio: {reset: true}});
    outstanding.clear();
    ended = false;
    drained = false;
    pump();
  }

  function close() {
    if (player) Module._orv_player_close(player);
    player = 0;
    moduleBytes = null;
  }

  function open(m) {
    const bytes = new Uint8Array(m.bytes);
    const result = openPlayer(bytes);
    if (!result.player) {
      postMessage({failed: m.open, text: result.text});
      return;
    }
    close();
    player = result.player;
    moduleBytes = bytes;
    token = m.open;
    if (m.subsong) Module._orv_player_select_subsong(player, m.subsong);
    if (m.seconds) Module._orv_player_seek(player, m.seconds);
    postMessage({opened: m.open, info: describe(player)});
    if (m.reset) {
      restart();
    } else {
      // Plays on behind what the worklet still holds of the song before.
      outstanding.clear();
      ended = false;
      drained = false;
      pump();
    }
  }

  // Pieces of a save that the page has not taken yet, and who waits for
  // one to be taken: the page sets the pace, so the pieces never pile up.
  const kPiecesAhead = 4;
  const pieces = {ahead: 0, wake: null};

  function pieceTaken() {
    --pieces.ahead;
    pieces.wake?.();
    pieces.wake = null;
  }

  async function save(m) {
    const copy = moduleBytes && openPlayer(moduleBytes).player;
    if (!copy) {
      postMessage({saveFailed: m.save, text: 'no module to save'});
      return;
    }
    const out = Module._malloc(4 * kSaveChunk);
    try {
      Module._orv_player_select_subsong(copy, m.subsong);
      if (m.frames !== null) Module._orv_player_set_repeat(copy, -1);
      let done = 0;
      pieces.ahead = 0;
      for (;;) {
        while (pieces.ahead >= kPiecesAhead) await new Promise((resolve) => (pieces.wake = resolve));
        if (cancelled.delete(m.save)) return;
        const want = m.frames === null ? kSaveChunk : Math.min(kSaveChunk, m.frames - done);
        const n = want > 0 ? Module._orv_player_render(copy, out, want) : 0;
        if (n === 0) break;
        done += n;
        const bytes = Module.HEAPU8.slice(out, out + 4 * n).buffer;
        postMessage({chunk: m.save, bytes, frames: done}, [bytes]);
        ++pieces.ahead;
      }
      postMessage({saved: m.save});
    } catch (error) {
      postMessage({saveFailed: m.save, text: error.message});
    } finally {
      Module._free(out);
      Module._orv_player_close(copy);
    }
  }

  function receive(m) {
    if (m.open !== undefined) return open(m);
    if (m.close) {
      close();
      return;
    }
    if (m.save !== undefined) {
      save(m);
      return;
    }
    if (m.cancel !== undefined) {
      cancelled.add(m.cancel);
      pieceTaken();
      return;
    }
    if (m.taken !== undefined) {
      pieceTaken();
      return;
    }
    if (m.duration !== undefined) {
      if (!player) return;
      const d = Module._web_player_duration(player, m.duration);
      postMessage({duration: m.duration, token: m.token, seconds: Math.abs(d), capped: d < 0});
      return;
    }
    if (!player) return;
    if (m.play !== undefined) {
      playing = m.play;
      pump();
    } else if (m.finished !== undefined) {
      if (outstanding.delete(m.finished)) pump();
    } else if (m.subsong !== undefined) {
      Module._orv_player_select_subsong(player, m.subsong);
      restart();
    } else if (m.restart) {
      Module._orv_player_select_subsong(player, Module._web_player_state(player, 0));
      restart();
    } else if (m.seek !== undefined) {
      Module._orv_player_seek(player, m.seek);
      restart();
    } else if (m.mute !== undefined) {
      Module._orv_player_set_mute(player, m.mute, m.on);
      sendState();
    } else if (m.solo !== undefined) {
      Module._orv_player_set_solo(player, m.solo, m.on);
      sendState();
    }
  }

  // The program the page chose for this browser, and no other.
  importScripts(self.name === 'orvplayer-portable.js' ? 'orvplayer-portable.js' : 'orvplayer.js');
})();
