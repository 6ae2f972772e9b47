// The module player page: opens an ORV or AHX file (picker or drop),
// plays it through the same audio worklet as the intro, shows the song's
// name, position and row, time and a meter per channel, and pauses,
// seeks, changes subsong and saves the subsong as a WAV file with the
// bytes orvplay -o writes. window.orvweb tells tests what the page shows.
'use strict';

(function () {
  const kRate = 48000;
  const kWriteFrames = 1920; // frames per write to the worklet
  const kWritesAhead = 2; // writes the page keeps at the worklet
  const kSaveChunk = 16384; // frames per render while saving

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $('file'), error: $('error'), song: $('song'), name: $('name'), about: $('about'), play: $('play'),
    subsong: $('subsong'), save: $('save'), seek: $('seek'), time: $('time'), where: $('where'),
    meters: $('meters'), drop: $('drop'),
  };
  const state = {ready: false, loaded: false, name: '', playing: false, ended: false, saving: false, saved: 0};
  window.orvweb = state;

  const Module = {print: (t) => console.log(t), printErr: (t) => console.warn(t)};
  window.Module = Module;

  let player = 0; // the orv_player of the open module
  let moduleBytes = null, fileName = '';
  let buffer = 0; // kWriteFrames frames of int16 stereo in the program's memory
  let context = null, node = null;
  let serial = 0;
  const outstanding = new Set(); // writes at the worklet
  let duration = 0, seeking = false;

  function formatTime(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }

  function showError(text) {
    ui.error.textContent = text;
  }

  async function openAudio() {
    if (node) return;
    context = new AudioContext({sampleRate: kRate, latencyHint: 'playback'});
    await context.audioWorklet.addModule('stream-worklet.js');
    node = new AudioWorkletNode(context, 'kelvra-stream',
                                {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    node.connect(context.destination);
    node.port.onmessage = (event) => {
      if (event.data.finished !== undefined && outstanding.delete(event.data.finished)) pump();
    };
  }

  // Keeps kWritesAhead writes at the worklet while playing.
  function pump() {
    while (player && state.playing && !state.ended && outstanding.size < kWritesAhead) {
      const n = Module._orv_player_render(player, buffer, kWriteFrames);
      if (n === 0) {
        state.ended = true;
        break;
      }
      const bytes = Module.HEAPU8.slice(buffer, buffer + 4 * n);
      node.port.postMessage({write: ++serial, samples: bytes.buffer}, [bytes.buffer]);
      outstanding.add(serial);
    }
  }

  // Drops what the worklet still holds, after a seek or a change of subsong.
  function restart() {
    node.port.postMessage({reset: true});
    outstanding.clear();
    state.ended = false;
    pump();
  }

  async function setPlaying(on) {
    state.playing = on;
    ui.play.textContent = on ? 'Pause' : 'Play';
    if (on) {
      await context.resume();
      if (state.ended) {
        Module._orv_player_select_subsong(player, Number(ui.subsong.value));
        restart();
      }
      pump();
    } else {
      await context.suspend();
    }
  }

  function buildMeters(channels) {
    ui.meters.textContent = '';
    for (let c = 0; c < channels; ++c) {
      const meter = document.createElement('div');
      meter.className = 'meter';
      meter.innerHTML = `<span>${c + 1}</span><div></div>`;
      ui.meters.appendChild(meter);
    }
  }

  function showSubsong() {
    duration = Module._web_player_duration(player, Number(ui.subsong.value));
    ui.seek.max = String(Math.max(duration, 0.1));
  }

  function update() {
    if (player) {
      const seconds = Module._web_player_state(player, 6);
      ui.time.textContent = `${formatTime(seconds)} / ${formatTime(duration)}`;
      if (!seeking) ui.seek.value = String(seconds);
      const position = Module._web_player_state(player, 1), row = Module._web_player_state(player, 2);
      ui.where.textContent = `Position ${position}, row ${row}` + (state.ended ? ' (ended)' : '');
      state.position = position;
      state.row = row;
      state.seconds = seconds;
      state.volumes = [...ui.meters.children].map((meter, c) => {
        const v = Module._web_player_channel_volume(player, c);
        meter.lastChild.style.height = `${Math.max(0, v) / 64 * 100}%`;
        return v;
      });
    }
    requestAnimationFrame(update);
  }

  async function open(file) {
    showError('');
    const bytes = new Uint8Array(await file.arrayBuffer());
    const data = Module._malloc(Math.max(bytes.length, 1));
    Module.HEAPU8.set(bytes, data);
    const opened = Module._web_player_open(data, bytes.length);
    Module._free(data);
    if (!opened) {
      showError(`${file.name}: ${Module.UTF8ToString(Module._web_player_error())}`);
      return;
    }
    if (player) Module._orv_player_close(player);
    player = opened;
    moduleBytes = bytes;
    fileName = file.name;
    await openAudio();

    state.name = Module.UTF8ToString(Module._orv_player_name(player));
    ui.name.textContent = state.name || file.name;
    const channels = Module._orv_player_channels(player);
    ui.about.textContent = `${file.name}: ${Module.UTF8ToString(Module._orv_player_format(player))}, ` +
                           `${channels} channels, ${Module._orv_player_positions(player)} positions`;
    ui.subsong.textContent = '';
    for (let s = 0; s < Module._orv_player_subsong_count(player); ++s)
      ui.subsong.add(new Option(s === 0 ? '0 (main song)' : String(s), String(s)));
    buildMeters(channels);
    showSubsong();
    ui.song.hidden = false;
    state.loaded = true;
    state.loads = (state.loads || 0) + 1;
    restart();
    await setPlaying(true);
    // Without a gesture first, the browser keeps the sound off until Play.
    if (context.state !== 'running') {
      state.playing = false;
      ui.play.textContent = 'Play';
    }
  }

  function put16(view, at, v) {
    view.setUint16(at, v, true);
  }

  // The subsong once from its start as a WAV file: 44-byte header, 16-bit
  // stereo little-endian, as orvplay -o writes it.
  async function saveWav() {
    if (state.saving) return;
    const data = Module._malloc(moduleBytes.length);
    Module.HEAPU8.set(moduleBytes, data);
    const copy = Module._web_player_open(data, moduleBytes.length);
    Module._free(data);
    if (!copy) return;
    state.saving = true;
    ui.save.disabled = true;
    const out = Module._malloc(4 * kSaveChunk);
    Module._orv_player_select_subsong(copy, Number(ui.subsong.value));
    const parts = [];
    let bytes = 0;
    for (let started = performance.now();;) {
      const n = Module._orv_player_render(copy, out, kSaveChunk);
      if (n === 0) break;
      parts.push(Module.HEAPU8.slice(out, out + 4 * n));
      bytes += 4 * n;
      if (performance.now() - started > 100) { // let the page breathe
        ui.save.textContent = `Saving… ${formatTime(bytes / 4 / kRate)}`;
        await new Promise((resolve) => setTimeout(resolve, 0));
        started = performance.now();
      }
    }
    Module._free(out);
    Module._orv_player_close(copy);
    const header = new DataView(new ArrayBuffer(44));
    const text = (at, s) => [...s].forEach((ch, i) => header.setUint8(at + i, ch.charCodeAt(0)));
    text(0, 'RIFF');
    header.setUint32(4, 36 + bytes, true);
    text(8, 'WAVEfmt ');
    header.setUint32(16, 16, true);
    put16(header, 20, 1);
    put16(header, 22, 2);
    header.setUint32(24, kRate, true);
    header.setUint32(28, kRate * 4, true);
    put16(header, 32, 4);
    put16(header, 34, 16);
    text(36, 'data');
    header.setUint32(40, bytes, true);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([header, ...parts], {type: 'audio/wav'}));
    link.download = `${fileName.replace(/\.[^.]*$/, '') || 'module'}.wav`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    ui.save.textContent = 'Save as WAV';
    ui.save.disabled = false;
    state.saving = false;
    state.saved += 1;
  }

  function fail(error) {
    showError(error.message || String(error));
  }

  function listen() {
    ui.file.addEventListener('change', () => {
      if (ui.file.files[0]) open(ui.file.files[0]).catch(fail);
    });
    ui.drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      ui.drop.classList.add('dragging');
    });
    ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('dragging'));
    ui.drop.addEventListener('drop', (event) => {
      event.preventDefault();
      ui.drop.classList.remove('dragging');
      const file = event.dataTransfer.files[0];
      if (file) open(file).catch(fail);
    });
    ui.play.addEventListener('click', () => setPlaying(!state.playing).catch(fail));
    ui.subsong.addEventListener('change', () => {
      Module._orv_player_select_subsong(player, Number(ui.subsong.value));
      showSubsong();
      restart();
    });
    ui.seek.addEventListener('input', () => (seeking = true));
    ui.seek.addEventListener('change', () => {
      Module._orv_player_seek(player, Number(ui.seek.value));
      seeking = false;
      restart();
    });
    ui.save.addEventListener('click', () => saveWav().catch(fail));
  }

  Module.onRuntimeInitialized = () => {
    buffer = Module._malloc(4 * kWriteFrames);
    listen();
    requestAnimationFrame(update);
    state.ready = true;
  };
  if (!window.kelvraWasmSimd) {
    showError(window.kelvraNoSimdText);
    return;
  }
  const script = document.createElement('script');
  script.src = 'orvplayer.js';
  script.onerror = () => showError('orvplayer.js did not load');
  document.body.appendChild(script);
})();
