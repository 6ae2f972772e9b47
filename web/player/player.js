// The module player page: a playlist of ORV and AHX files (picker, drop
// anywhere, or ?url=), played through the same audio worklet as the intro.
// It shows the song's name, position and row, time and a meter per channel
// (click: mute, Shift+click: solo), and pauses, seeks, changes subsong and
// saves the subsong as a WAV file with the bytes orvplay -o writes. The
// replayer runs in workers (player-worker.js), never on the page's thread.
// The address keeps the entry's subsong and time (?url=...&subsong=S&t=T).
// window.orvweb tells tests what the page shows.
'use strict';

(function () {
  const kRate = 48000;
  const kSeekStep = 10; // seconds per arrow key, as orvplay
  // The RIFF sizes are 32 bits: the data must stay below 4 GiB.
  const kMaxWavData = 0xFFFFFFFF - 50;
  const kMaxWavSeconds = Math.floor(kMaxWavData / 4 / kRate);

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $('file'), error: $('error'), song: $('song'), name: $('name'), about: $('about'), play: $('play'),
    previous: $('previous'), next: $('next'), subsong: $('subsong'), volume: $('volume'), seek: $('seek'),
    time: $('time'), where: $('where'), meters: $('meters'), save: $('save'), lengthField: $('length-field'),
    length: $('length'), saveStatus: $('save-status'), instruments: $('instruments'), playlist: $('playlist'),
    help: $('help'), helpClose: $('help-close'),
  };
  const params = new URLSearchParams(location.search);
  const record = params.get('record') === '1';
  const state = {
    ready: false, loading: false, loaded: false, loads: 0, name: '', playing: false, ended: false, saving: false, saved: 0,
    current: -1, entries: [], gain: 1, seconds: 0, subsong: 0, duration: null, capped: false, volumes: [],
    recorded: record ? [] : null, // with record=1: the samples handed on since the last reset
  };
  window.orvweb = state;

  const playlist = []; // {name, file} or {name, url}
  let current = null; // the entry playing
  let loadToken = 0; // the load in progress; a newer one cancels it
  let openToken = 0; // the load whose song is on show
  let maxBytes = 0;
  let player, jobs; // the workers: playback, and durations and saves
  let audio = null; // a promise of {context, node, gain}
  let seeking = false, lastAddress = 0;
  let choices = 0; // the visitor's plays and pauses: a load's own start gives way to them
  const muted = new Set(), soloed = new Set();
  let saveId = 0, saveJob = null;
  const durationWaiters = []; // saves waiting for the subsong's length
  const pending = new Map(); // token -> {resolve} of loads waiting for their module to open

  function formatTime(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }

  function durationText() {
    if (state.duration === null) return '…';
    return formatTime(state.duration) + (state.capped ? '+' : '');
  }

  // In an <iframe> the page tells the page around it what happens:
  // {orv: 'play' | 'pause' | 'ended' | 'error', message}.
  function tellHost(orv, message) {
    if (window.parent !== window) window.parent.postMessage(message === undefined ? {orv} : {orv, message}, '*');
  }

  function showError(text) {
    ui.error.textContent = text;
    if (text) tellHost('error', text);
  }

  function fail(error) {
    showError(error.message || String(error));
  }

  // The worker loads the program its name says: the page's probe chose it.
  function startWorker() {
    const worker = new Worker('player-worker.js', {name: window.kelvraProgram('orvplayer')});
    worker.onerror = (event) => showError(state.ready ? `The player stopped: ${event.message}`
                                                      : window.kelvraHostText('The player', event.message));
    return worker;
  }

  // The audio context and worklet, made once; the sound starts after a gesture.
  function openAudio() {
    audio ??= (async () => {
      const context = new AudioContext({sampleRate: kRate, latencyHint: 'playback'});
      await context.audioWorklet.addModule('stream-worklet.js');
      const node = new AudioWorkletNode(context, 'kelvra-stream',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      const gain = new GainNode(context, {gain: Number(ui.volume.value) / 100});
      node.connect(gain).connect(context.destination);
      node.port.onmessage = (event) => {
        if (event.data.finished !== undefined) player.postMessage({finished: event.data.finished});
      };
      return {context, node, gain};
    })();
    audio.catch(() => (audio = null));
    return audio;
  }

  // The context's resume waits for a gesture when there was none: it is
  // not waited for.
  async function setPlaying(on) {
    const {context} = await openAudio();
    if (on && state.ended) {
      state.ended = false;
      player.postMessage({restart: true});
    }
    if (on !== state.playing) tellHost(on ? 'play' : 'pause');
    state.playing = on;
    ui.play.textContent = on ? 'Pause' : 'Play';
    player.postMessage({play: on});
    (on ? context.resume() : context.suspend()).catch(fail);
  }

  function togglePlaying() {
    if (!current) return;
    ++choices;
    setPlaying(!state.playing || state.ended).catch(fail);
  }

  // ---- what the playback worker reports ----

  function onPlayer(m) {
    if (m.broken !== undefined) {
      if (!state.ready) showError(window.kelvraHostText('The player', m.broken));
    } else if (m.ready !== undefined) {
      maxBytes = m.ready;
      state.ready = true;
      start();
    } else if (m.audio) {
      openAudio().then(({node}) => {
        if (m.audio.reset && state.recorded) state.recorded = [];
        if (m.audio.write !== undefined && state.recorded) state.recorded.push(new Int16Array(m.audio.samples.slice(0)));
        node.port.postMessage(m.audio, m.audio.samples ? [m.audio.samples] : []);
      });
    } else if (m.opened !== undefined || m.failed !== undefined) {
      const waiting = pending.get(m.opened ?? m.failed);
      pending.delete(m.opened ?? m.failed);
      waiting?.resolve(m);
    } else if (m.state) {
      if (m.state.token === openToken) showState(m.state);
    } else if (m.drained !== undefined) {
      if (m.drained === openToken) songEnded();
    }
  }

  function showState(s) {
    state.seconds = s.seconds;
    state.frame = s.frame;
    state.position = s.position;
    state.row = s.row;
    state.subsong = s.subsong;
    showTime();
    ui.where.textContent = `Position ${s.position}, row ${s.row}` + (state.ended ? ' (ended)' : '');
    state.volumes = s.channels.map((v) => v & 255);
    [...ui.meters.children].forEach((meter, c) => showMeter(meter, c, s.channels[c]));
    if (performance.now() - lastAddress > 1000) writeAddress();
  }

  function showTime() {
    ui.time.textContent = `${formatTime(state.seconds)} / ${durationText()}`;
    if (!seeking) ui.seek.value = String(state.seconds);
    ui.seek.setAttribute('aria-valuetext', `${formatTime(Number(ui.seek.value))} of ${durationText()}`);
  }

  function showMeter(meter, c, v) {
    const volume = v & 255, heard = !(v & 256);
    meter.lastChild.style.height = `${volume / 64 * 100}%`;
    meter.classList.toggle('muted', muted.has(c));
    meter.classList.toggle('soloed', soloed.has(c));
    meter.classList.toggle('silent', !heard);
    meter.firstChild.textContent = soloed.has(c) ? `${c} S` : muted.has(c) ? `${c} M` : String(c);
    meter.setAttribute('aria-valuenow', String(volume));
    const how = soloed.has(c) ? ', soloed' : muted.has(c) ? ', muted' : heard ? '' : ', not heard';
    meter.setAttribute('aria-valuetext', `volume ${volume} of 64${how}`);
  }

  // The song played to its end: the next entry, or Play to hear it again.
  function songEnded() {
    state.ended = true;
    const at = playlist.indexOf(current);
    if (at >= 0 && at + 1 < playlist.length && state.playing) {
      load(playlist[at + 1], {gapless: true}).catch(fail);
      return;
    }
    state.playing = false;
    ui.play.textContent = 'Play';
    ui.where.textContent = `Position ${state.position}, row ${state.row} (ended)`;
    tellHost('ended');
  }

  function onJobs(m) {
    if (m.duration !== undefined) {
      if (m.token !== openToken || m.duration !== Number(ui.subsong.value)) return;
      state.duration = m.seconds;
      state.capped = m.capped;
      ui.seek.max = String(Math.max(m.seconds, 0.1));
      ui.lengthField.hidden = !m.capped;
      durationWaiters.splice(0).forEach((resolve) => resolve());
      showTime();
    } else if (saveJob && (m.chunk ?? m.saved ?? m.saveFailed) === saveJob.id) {
      saveJob.receive(m);
    }
  }

  // ---- loading ----

  function limitText() {
    return `too large: more than ${maxBytes >> 20} MiB`;
  }

  // The bytes of a URL: the same origin, or one that allows it by CORS;
  // past the library's limit it stops reading.
  async function fetchBytes(url, token) {
    const controller = new AbortController();
    let response;
    try {
      response = await fetch(url, {signal: controller.signal});
    } catch (error) {
      throw new Error('could not be fetched (is the address right, and does its server allow it by CORS?)');
    }
    if (!response.ok) throw new Error(`could not be fetched: ${response.status} ${response.statusText}`);
    if (Number(response.headers.get('Content-Length')) > maxBytes) {
      controller.abort();
      throw new Error(limitText());
    }
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        size += value.length;
        if (size > maxBytes) throw new Error(limitText());
        if (token !== loadToken) return null;
        parts.push(value);
      }
    } finally {
      if (size > maxBytes || token !== loadToken) controller.abort();
    }
    const bytes = new Uint8Array(size);
    parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    return bytes;
  }

  async function readBytes(entry, token) {
    if (entry.url) return fetchBytes(entry.url, token);
    if (entry.file.size > maxBytes) throw new Error(limitText());
    return new Uint8Array(await entry.file.arrayBuffer());
  }

  // Opens an entry; a newer load cancels this one. With gapless, the song
  // follows the one that just ended without dropping its last writes.
  async function load(entry, options = {}) {
    const token = ++loadToken;
    state.loading = true;
    try {
      await loadEntry(entry, token, choices, options);
    } finally {
      if (token === loadToken) state.loading = false;
    }
  }

  // A play or pause chosen while it opens (the context's resume may take
  // a while) holds: the load does not start or stop the sound after it.
  async function loadEntry(entry, token, choice, {gapless = false, skip = 0, subsong = 0, seconds = 0}) {
    showError('');
    let bytes;
    try {
      bytes = await readBytes(entry, token);
    } catch (error) {
      if (token === loadToken) refuse(entry, error.message, {gapless, skip});
      return;
    }
    if (token !== loadToken || !bytes) return;
    const copy = bytes.slice(); // for the jobs worker
    const opened = new Promise((resolve) => pending.set(token, {resolve}));
    player.postMessage({open: token, bytes: bytes.buffer, subsong, seconds, reset: !gapless}, [bytes.buffer]);
    const reply = await opened;
    if (token !== loadToken) return;
    if (reply.failed !== undefined) {
      refuse(entry, reply.text, {gapless, skip});
      return;
    }
    // The worker stays on the main song when the subsong asked for is not
    // there: the page shows that one, and says so in one line.
    if (subsong >= reply.info.subsongs) {
      showError(`${entry.name}: no subsong ${subsong} (it has ${reply.info.subsongs}): playing subsong 0`);
      subsong = 0;
    }
    current = entry;
    delete entry.failed;
    openToken = token;
    muted.clear();
    soloed.clear();
    showSong(entry, reply.info, subsong);
    jobs.postMessage({open: token, bytes: copy.buffer, subsong: 0, seconds: 0}, [copy.buffer]);
    jobs.postMessage({duration: Number(ui.subsong.value), token});
    const {context} = await openAudio();
    if (token !== loadToken || (gapless && state.playing)) return;
    // Without a gesture first, the browser keeps the sound off: Play starts it.
    await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 200))]);
    if (token === loadToken && choice === choices) await setPlaying(context.state === 'running');
  }

  // An entry that does not play says why, in the playlist too; after the
  // end of a song play goes on behind it, and Next or Previous goes on to
  // the next entry that plays in its direction.
  function refuse(entry, reason, {gapless, skip}) {
    showError(`${entry.name}: ${reason}`);
    entry.failed = reason;
    if (gapless) current = entry;
    showPlaylist();
    if (gapless) {
      songEnded();
    } else if (skip) {
      const next = playlist[playlist.indexOf(entry) + skip];
      if (next) load(next, {skip}).catch(fail);
    }
  }

  function showSong(entry, info, subsong) {
    state.name = info.name;
    state.ended = false;
    state.duration = null;
    state.capped = false;
    state.info = info;
    ui.name.textContent = info.name || entry.name;
    ui.about.textContent = `${entry.name}: ${info.format}, ${info.channels} channels (0 to ${info.channels - 1}), ` +
                           `${info.positions} positions`;
    ui.subsong.textContent = '';
    for (let s = 0; s < info.subsongs; ++s) ui.subsong.add(new Option(s === 0 ? '0 (main song)' : String(s), String(s)));
    ui.subsong.value = String(subsong);
    ui.instruments.textContent = '';
    info.instruments.forEach((name) => ui.instruments.appendChild(document.createElement('li')).textContent = name);
    buildMeters(info.channels);
    ui.lengthField.hidden = true;
    ui.song.hidden = false;
    showPlaylist();
    state.loaded = true;
    state.loads += 1;
  }

  function buildMeters(channels) {
    ui.meters.textContent = '';
    for (let c = 0; c < channels; ++c) {
      const meter = document.createElement('div');
      meter.className = 'meter';
      meter.setAttribute('role', 'meter');
      meter.setAttribute('aria-label', `Channel ${c}`);
      meter.setAttribute('aria-valuemin', '0');
      meter.setAttribute('aria-valuemax', '64');
      meter.setAttribute('aria-valuenow', '0');
      meter.title = `Channel ${c}: click or Enter to mute, Shift+click or Shift+Enter to solo`;
      meter.tabIndex = 0;
      meter.innerHTML = `<span aria-hidden="true">${c}</span><div></div>`;
      meter.addEventListener('click', (event) => (event.shiftKey ? toggleSolo : toggleMute)(c));
      meter.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' || event.ctrlKey || event.altKey || event.metaKey) return;
        event.preventDefault();
        (event.shiftKey ? toggleSolo : toggleMute)(c);
      });
      ui.meters.appendChild(meter);
    }
  }

  function toggleMute(c) {
    if (c >= ui.meters.children.length) return;
    const on = !muted.has(c);
    on ? muted.add(c) : muted.delete(c);
    player.postMessage({mute: c, on});
  }

  function unmuteAll() {
    for (const c of muted) player.postMessage({mute: c, on: false});
    for (const c of soloed) player.postMessage({solo: c, on: false});
    muted.clear();
    soloed.clear();
  }

  function toggleSolo(c) {
    const on = !soloed.has(c);
    on ? soloed.add(c) : soloed.delete(c);
    player.postMessage({solo: c, on});
  }

  // ---- the playlist ----

  function add(entries) {
    if (!entries.length) return;
    playlist.push(...entries);
    showPlaylist();
    load(entries[0]).catch(fail);
  }

  function step(by) {
    const at = playlist.indexOf(current);
    if (!playlist.length) return;
    // N on the first entry starts it again, as in orvplay.
    const to = Math.min(Math.max(at + by, 0), playlist.length - 1);
    if (to !== at || by < 0) load(playlist[to], {skip: to === at ? 0 : by}).catch(fail);
  }

  function remove(entry) {
    const at = playlist.indexOf(entry);
    playlist.splice(at, 1);
    if (entry === current) {
      current = null;
      if (playlist.length) {
        load(playlist[Math.min(at, playlist.length - 1)]).catch(fail);
      } else {
        ++loadToken;
        openToken = -1;
        player.postMessage({close: true});
        audio?.then(({node}) => node.port.postMessage({reset: true}));
        state.playing = false;
        state.loaded = false;
        ui.song.hidden = true;
      }
    }
    showPlaylist();
  }

  // The list is made anew; a button of it that had the focus keeps it.
  function showPlaylist() {
    const buttons = () => [...ui.playlist.querySelectorAll('button')];
    const focused = buttons().indexOf(document.activeElement);
    ui.playlist.textContent = '';
    for (const entry of playlist) {
      const item = document.createElement('li');
      const play = item.appendChild(document.createElement('button'));
      play.type = 'button';
      play.className = 'entry';
      play.textContent = entry.name;
      if (entry === current) play.setAttribute('aria-current', 'true');
      if (entry.failed) item.appendChild(document.createElement('span')).textContent = entry.failed;
      play.addEventListener('click', () => load(entry).catch(fail));
      const cross = item.appendChild(document.createElement('button'));
      cross.type = 'button';
      cross.className = 'remove';
      cross.textContent = '×';
      cross.setAttribute('aria-label', `Remove ${entry.name}`);
      cross.addEventListener('click', () => remove(entry));
      ui.playlist.appendChild(item);
    }
    if (focused >= 0) buttons()[Math.min(focused, buttons().length - 1)]?.focus();
    state.entries = playlist.map((e) => e.name);
    state.current = playlist.indexOf(current);
  }

  // The entry's subsong and time in the address, so a copied link opens there.
  function writeAddress() {
    lastAddress = performance.now();
    const address = new URLSearchParams();
    if (current?.url) address.set('url', current.url);
    if (current) {
      address.set('subsong', ui.subsong.value);
      address.set('t', state.seconds.toFixed(1));
    }
    if (record) address.set('record', '1');
    history.replaceState(null, '', `${location.pathname}?${address}`);
  }

  // ---- saving ----

  function wavHeader(bytes) {
    const header = new DataView(new ArrayBuffer(44));
    const text = (at, s) => [...s].forEach((ch, i) => header.setUint8(at + i, ch.charCodeAt(0)));
    text(0, 'RIFF');
    header.setUint32(4, 36 + bytes, true);
    text(8, 'WAVEfmt ');
    header.setUint32(16, 16, true);
    header.setUint16(20, 1, true);
    header.setUint16(22, 2, true);
    header.setUint32(24, kRate, true);
    header.setUint32(28, kRate * 4, true);
    header.setUint16(32, 4, true);
    header.setUint16(34, 16, true);
    text(36, 'data');
    header.setUint32(40, bytes, true);
    return header;
  }

  // "M:SS", "H:MM:SS" or seconds, as orvplay's --seconds reads them.
  function parseLength(text) {
    const parts = text.trim().split(':');
    if (parts.length > 3 || parts.some((p) => !/^\d+(\.\d*)?$/.test(p))) return NaN;
    return parts.reduce((sum, p) => sum * 60 + Number(p), 0);
  }

  // The subsong from its start as a WAV file: 44-byte header, 16-bit stereo
  // little-endian, as orvplay -o writes it; a song whose end is not known
  // for the length chosen (as orvplay --seconds). The file is kept as a
  // list of pieces, never as one buffer.
  async function saveWav() {
    if (state.saving || !current) return;
    if (state.duration === null) {
      ui.saveStatus.textContent = 'Finding the length…';
      const token = openToken;
      await new Promise((resolve) => (durationWaiters.push(resolve)));
      if (token !== openToken || state.duration === null) return;
      if (state.capped) {
        ui.saveStatus.textContent = 'This song has no end within an hour: choose the length to save, then Save.';
        return;
      }
    }
    const name = `${current.name}.wav`; // taken now: the visitor may open another song meanwhile
    let frames = null;
    if (state.capped) {
      const seconds = parseLength(ui.length.value);
      if (!(seconds > 0)) {
        ui.saveStatus.textContent = 'Give the length to save as seconds or M:SS.';
        return;
      }
      if (seconds > kMaxWavSeconds) {
        ui.saveStatus.textContent = `A WAV file holds at most 4 GiB (${formatTime(kMaxWavSeconds)} of sound): ` +
                                    'choose a shorter length.';
        return;
      }
      frames = Math.round(seconds * kRate);
    }
    const total = frames === null ? state.duration : frames / kRate;
    const id = ++saveId;
    const parts = [];
    let bytes = 0;
    state.saving = true;
    ui.save.textContent = 'Cancel saving';
    ui.saveStatus.textContent = `Saving ${name}…`;
    try {
      await new Promise((resolve, reject) => {
        saveJob = {
          id,
          receive: (m) => {
            if (m.chunk !== undefined) {
              bytes += m.bytes.byteLength;
              if (bytes > kMaxWavData) {
                reject(new Error('stopped: a WAV file holds at most 4 GiB'));
                return;
              }
              parts.push(new Blob([m.bytes]));
              jobs.postMessage({taken: id});
              ui.saveStatus.textContent = `Saving ${name}… ${formatTime(m.frames / kRate)} of ${formatTime(total)}`;
            } else if (m.saved !== undefined) {
              resolve();
            } else {
              reject(new Error(m.saveFailed));
            }
          },
          cancel: () => reject(new Error('cancelled')),
        };
        jobs.postMessage({save: id, subsong: Number(ui.subsong.value), frames});
      });
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([wavHeader(bytes), ...parts], {type: 'audio/wav'}));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      state.saved += 1;
      ui.saveStatus.textContent = `Saved ${name}.`;
    } catch (error) {
      jobs.postMessage({cancel: id});
      ui.saveStatus.textContent = error.message === 'cancelled' ? 'Saving cancelled.'
                                                                 : `${name} was not saved: ${error.message}`;
    } finally {
      saveJob = null;
      parts.length = 0;
      state.saving = false;
      ui.save.textContent = 'Save as WAV';
    }
  }

  // ---- input ----

  // Keys a control takes itself are left to it. Space pauses wherever the
  // focus is but in a text field: a button just clicked keeps the focus,
  // and its Space would work it again.
  function takenByFocus(event) {
    const t = event.target;
    if (!(t instanceof Element)) return false;
    if (t.isContentEditable || t.matches('textarea, input:not([type=range]):not([type=file])')) return true;
    if (event.key === ' ') return false;
    if (t.matches('select')) return true;
    if (t.matches('button, input[type=file], summary, a[href], .meter')) return event.key === 'Enter';
    if (t.matches('input[type=range]')) return event.key.startsWith('Arrow') && t !== ui.seek;
    return false;
  }

  function seekBy(seconds) {
    if (!current) return;
    const to = Math.max(0, state.seconds + seconds);
    seekTo(state.duration !== null && !state.capped ? Math.min(to, state.duration) : to);
  }

  function seekTo(seconds) {
    state.ended = false;
    if (state.playing) ui.play.textContent = 'Pause';
    player.postMessage({seek: seconds});
  }

  function selectSubsong(by) {
    const n = ui.subsong.options.length;
    if (!current || n < 2) return;
    ui.subsong.value = String((Number(ui.subsong.value) + by + n) % n);
    changeSubsong();
  }

  function changeSubsong() {
    state.duration = null;
    state.seconds = 0; // for the address, before the worker's next state
    state.ended = false;
    if (state.playing) ui.play.textContent = 'Pause';
    player.postMessage({subsong: Number(ui.subsong.value)});
    jobs.postMessage({duration: Number(ui.subsong.value), token: openToken});
    writeAddress();
  }

  // The help takes the focus while open and gives it back as it closes: a
  // hidden Close button that kept it would take the next Space.
  let helpOpener = null;
  function showHelp(on) {
    if (on) {
      helpOpener = document.activeElement;
      ui.help.hidden = false;
      ui.helpClose.focus();
      return;
    }
    ui.help.hidden = true;
    if (ui.help.contains(document.activeElement)) {
      if (helpOpener && helpOpener !== document.body && helpOpener.isConnected) helpOpener.focus();
      else document.activeElement.blur();
    }
    helpOpener = null;
  }

  const keys = {
    ' ': togglePlaying,
    p: togglePlaying,
    ArrowLeft: () => seekBy(-kSeekStep),
    ArrowRight: () => seekBy(kSeekStep),
    ArrowUp: () => selectSubsong(1),
    ArrowDown: () => selectSubsong(-1),
    n: () => step(1),
    N: () => step(-1),
    '?': () => showHelp(ui.help.hidden),
    Escape: () => showHelp(false),
    '!': unmuteAll,
    m: () => {}, // m and two digits: below
  };

  // As in orvplay: a digit mutes its channel, m and two digits channel NN.
  let channelDigits = null; // after m, the digits typed so far
  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.key === 'Shift' || takenByFocus(event)) return;
    let action = keys[event.key];
    if (/^[0-9]$/.test(event.key)) {
      if (channelDigits === null) {
        action = () => toggleMute(Number(event.key));
      } else if ((channelDigits += event.key).length === 2) {
        const c = Number(channelDigits);
        channelDigits = null;
        action = () => toggleMute(c);
      } else {
        action = () => {};
      }
    } else {
      channelDigits = event.key === 'm' ? '' : null;
    }
    if (!action) return;
    event.preventDefault();
    action();
  }

  function listen() {
    ui.file.addEventListener('change', () => {
      add([...ui.file.files].map((file) => ({name: file.name, file})));
      ui.file.value = '';
    });
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
      if (!event.relatedTarget) document.body.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      add([...event.dataTransfer.files].map((file) => ({name: file.name, file})));
    });
    ui.play.addEventListener('click', togglePlaying);
    ui.previous.addEventListener('click', () => step(-1));
    ui.next.addEventListener('click', () => step(1));
    ui.subsong.addEventListener('change', changeSubsong);
    ui.volume.addEventListener('input', () => {
      ui.volume.setAttribute('aria-valuetext', `${ui.volume.value} %`);
      openAudio().then(({gain}) => (state.gain = gain.gain.value = Number(ui.volume.value) / 100));
    });
    ui.seek.addEventListener('input', () => {
      seeking = true;
      ui.seek.setAttribute('aria-valuetext', `${formatTime(Number(ui.seek.value))} of ${durationText()}`);
    });
    ui.seek.addEventListener('change', () => {
      seeking = false;
      seekTo(Number(ui.seek.value));
    });
    ui.save.addEventListener('click', () => {
      if (saveJob) saveJob.cancel();
      else saveWav().catch(fail);
    });
    ui.helpClose.addEventListener('click', () => showHelp(false));
    document.addEventListener('keydown', onKey);
    // ... and takes commands from that page alone: {orv: 'play' | 'pause'},
    // {orv: 'seek', seconds}.
    window.addEventListener('message', (event) => {
      if (event.source !== window.parent || window.parent === window || !current) return;
      const {orv, seconds} = event.data ?? {};
      if (orv === 'play' || orv === 'pause') {
        ++choices;
        setPlaying(orv === 'play').catch(fail);
      } else if (orv === 'seek' && Number.isFinite(seconds)) {
        seekTo(Math.max(0, seconds));
      }
    });
  }

  // A ?url= link opens its module at the subsong and time it names.
  function start() {
    listen();
    const url = params.get('url');
    if (!url) return;
    let name;
    try {
      name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop()) || url;
    } catch {
      showError(`${url}: not a valid address`);
      return;
    }
    const entry = {name, url};
    playlist.push(entry);
    showPlaylist();
    load(entry, {subsong: Math.max(0, Math.floor(Number(params.get('subsong')) || 0)),
                 seconds: Math.max(0, Number(params.get('t')) || 0)}).catch(fail);
  }

  if (!window.kelvraWasm) {
    showError(window.kelvraNoWasmText);
    ui.file.disabled = true;
    return;
  }
  state.program = window.kelvraProgram('orvplayer');
  // A page opened from a file may not start workers at all.
  try {
    player = startWorker();
    jobs = startWorker();
  } catch (error) {
    showError(window.kelvraHostText('The player', error.message));
    ui.file.disabled = true;
    player?.terminate();
    return;
  }
  player.onmessage = (event) => onPlayer(event.data);
  jobs.onmessage = (event) => onJobs(event.data);
})();
