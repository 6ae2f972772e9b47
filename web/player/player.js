// The module player page: a playlist of ORV and AHX files (picker, drop
// anywhere, or ?url=), played through the same audio worklet as the intro.
// It shows the song's name, position and row, time and a meter per channel
// (click: mute, Shift+click: solo), and pauses, seeks, changes subsong and
// saves the subsong as a WAV file with the bytes orvplay -o writes. It is
// the controls of a hidden <orv-player> (orv-player.js), which plays; the
// durations and saves have a worker of their own (player-worker.js), so
// neither holds up the page or the sound.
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
  let player = null; // the <orv-player> that plays; this page is its controls
  let jobs; // the worker that finds durations and renders saves
  const state = {
    ready: false, loaded: false, loads: 0, name: '', saving: false, saved: 0, current: -1, entries: [], gain: 1,
    seconds: 0, subsong: 0, duration: null, capped: false, volumes: [],
    get loading() {
      return player?.loading ?? false;
    },
    get playing() {
      return player?.playing ?? false;
    },
    get ended() {
      return player?.ended ?? false;
    },
    // with record=1: the samples handed on since the last reset
    get recorded() {
      return player?.recorded ?? null;
    },
  };
  window.orvweb = state;

  let shown = 0; // counts the songs on show: a duration of one before is dropped
  let seeking = false, lastAddress = 0;
  let saveId = 0, saveJob = null;
  const durationWaiters = []; // saves waiting for the subsong's length
  // A worker drops what it is sent before its program runs: the page
  // starts once both workers have said they are ready.
  let jobsReady;
  const jobsStarted = new Promise((resolve) => (jobsReady = resolve));

  const current = () => (player && player.current >= 0 ? player.entries[player.current] : null);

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

  function showPlaying() {
    ui.play.textContent = player.playing && !player.ended ? 'Pause' : 'Play';
  }

  function togglePlaying() {
    if (!current()) return;
    (player.playing && !player.ended ? player.pause() : player.play()).catch(fail);
  }

  // ---- what the player reports ----

  function showState(s) {
    state.seconds = s.seconds;
    state.frame = s.frame;
    state.position = s.position;
    state.row = s.row;
    state.subsong = s.subsong;
    showTime();
    ui.where.textContent = `Position ${s.position}, row ${s.row}` + (player.ended ? ' (ended)' : '');
    state.volumes = s.channels.map((v) => v & 255);
    const muted = player.muted, soloed = player.soloed;
    [...ui.meters.children].forEach((meter, c) => showMeter(meter, c, s.channels[c], muted, soloed));
    if (performance.now() - lastAddress > 1000) writeAddress();
  }

  function showTime() {
    ui.time.textContent = `${formatTime(state.seconds)} / ${durationText()}`;
    if (!seeking) ui.seek.value = String(state.seconds);
    ui.seek.setAttribute('aria-valuetext', `${formatTime(Number(ui.seek.value))} of ${durationText()}`);
  }

  function showMeter(meter, c, v, muted, soloed) {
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

  // After the last entry: Play hears it again.
  function songEnded() {
    showPlaying();
    ui.where.textContent = `Position ${state.position}, row ${state.row} (ended)`;
    tellHost('ended');
  }

  function onJobs(m) {
    if (m.ready !== undefined) {
      jobsReady();
    } else if (m.duration !== undefined) {
      if (m.token !== shown || m.duration !== Number(ui.subsong.value)) return;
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

  // A song opened: its name, subsongs, instruments and meters; the jobs
  // worker gets its bytes for the durations and saves.
  function showSong({name, info, subsong, bytes}) {
    ++shown;
    jobs.postMessage({open: shown, bytes: bytes.buffer, subsong: 0, seconds: 0}, [bytes.buffer]);
    state.name = info.name;
    state.duration = null;
    state.capped = false;
    state.info = info;
    ui.name.textContent = info.name || name;
    ui.about.textContent = `${name}: ${info.format}, ${info.channels} channels (0 to ${info.channels - 1}), ` +
                           `${info.positions} positions`;
    ui.subsong.textContent = '';
    for (let s = 0; s < info.subsongs; ++s) ui.subsong.add(new Option(s === 0 ? '0 (main song)' : String(s), String(s)));
    ui.subsong.value = String(subsong);
    jobs.postMessage({duration: subsong, token: shown});
    ui.instruments.textContent = '';
    info.instruments.forEach((name) => ui.instruments.appendChild(document.createElement('li')).textContent = name);
    buildMeters(info.channels);
    ui.lengthField.hidden = true;
    ui.song.hidden = false;
    showPlaying();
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
    player.mute(c, !player.muted.has(c));
  }

  function toggleSolo(c) {
    player.solo(c, !player.soloed.has(c));
  }

  // ---- the playlist ----

  function add(entries) {
    if (!entries.length || !player?.ready) return;
    player.open(player.add(entries));
  }

  // The list is made anew; a button of it that had the focus keeps it.
  function showPlaylist() {
    const buttons = () => [...ui.playlist.querySelectorAll('button')];
    const focused = buttons().indexOf(document.activeElement);
    ui.playlist.textContent = '';
    const entries = player.entries;
    entries.forEach((entry, at) => {
      const item = document.createElement('li');
      const play = item.appendChild(document.createElement('button'));
      play.type = 'button';
      play.className = 'entry';
      play.textContent = entry.name;
      if (at === player.current) play.setAttribute('aria-current', 'true');
      if (entry.failed) item.appendChild(document.createElement('span')).textContent = entry.failed;
      play.addEventListener('click', () => player.open(at));
      const cross = item.appendChild(document.createElement('button'));
      cross.type = 'button';
      cross.className = 'remove';
      cross.textContent = '×';
      cross.setAttribute('aria-label', `Remove ${entry.name}`);
      cross.addEventListener('click', () => player.remove(at));
      ui.playlist.appendChild(item);
    });
    if (focused >= 0) buttons()[Math.min(focused, buttons().length - 1)]?.focus();
    state.entries = entries.map((e) => e.name);
    state.current = player.current;
    if (!entries.length) {
      state.loaded = false;
      ui.song.hidden = true;
      showPlaying();
    }
  }

  // The entry's subsong and time in the address, so a copied link opens there.
  function writeAddress() {
    lastAddress = performance.now();
    const address = new URLSearchParams();
    const entry = current();
    if (entry?.url) address.set('url', entry.url);
    if (entry) {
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
    if (state.saving || !current()) return;
    if (state.duration === null) {
      ui.saveStatus.textContent = 'Finding the length…';
      const token = shown;
      await new Promise((resolve) => (durationWaiters.push(resolve)));
      if (token !== shown || state.duration === null) return;
      if (state.capped) {
        ui.saveStatus.textContent = 'This song has no end within an hour: choose the length to save, then Save.';
        return;
      }
    }
    const name = `${current().name}.wav`; // taken now: the visitor may open another song meanwhile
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
    if (!current()) return;
    const to = Math.max(0, state.seconds + seconds);
    seekTo(state.duration !== null && !state.capped ? Math.min(to, state.duration) : to);
  }

  function seekTo(seconds) {
    player.seek(seconds);
    showPlaying();
  }

  function selectSubsong(by) {
    const n = ui.subsong.options.length;
    if (!current() || n < 2) return;
    ui.subsong.value = String((Number(ui.subsong.value) + by + n) % n);
    changeSubsong();
  }

  function changeSubsong() {
    state.duration = null;
    state.seconds = 0; // for the address, before the worker's next state
    player.subsong = Number(ui.subsong.value);
    showPlaying();
    jobs.postMessage({duration: Number(ui.subsong.value), token: shown});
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
    n: () => player.next(),
    N: () => player.previous(),
    '?': () => showHelp(ui.help.hidden),
    Escape: () => showHelp(false),
    '!': () => player.unmuteAll(),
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
      add([...ui.file.files]);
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
      add([...event.dataTransfer.files]);
    });
    ui.play.addEventListener('click', togglePlaying);
    ui.previous.addEventListener('click', () => player.previous());
    ui.next.addEventListener('click', () => player.next());
    ui.subsong.addEventListener('change', changeSubsong);
    ui.volume.addEventListener('input', () => {
      ui.volume.setAttribute('aria-valuetext', `${ui.volume.value} %`);
      state.gain = player.volume = Number(ui.volume.value) / 100;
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
      if (event.source !== window.parent || window.parent === window || !current()) return;
      const {orv, seconds} = event.data ?? {};
      if (orv === 'play' || orv === 'pause') {
        player[orv]().catch(fail);
      } else if (orv === 'seek' && Number.isFinite(seconds)) {
        seekTo(Math.max(0, seconds));
      }
    });
  }

  // The player's events drive the page; a ?url= link opens its module at
  // the subsong and time it names.
  function start() {
    player.addEventListener('error', (event) => showError(event.detail.message));
    player.addEventListener('loadstart', () => showError(''));
    player.addEventListener('load', (event) => showSong(event.detail));
    player.addEventListener('playlistchange', showPlaylist);
    player.addEventListener('timeupdate', (event) => showState(event.detail));
    player.addEventListener('play', () => (showPlaying(), tellHost('play')));
    player.addEventListener('pause', () => (showPlaying(), tellHost('pause')));
    player.addEventListener('ended', songEnded);
    player.addEventListener('ready', () => jobsStarted.then(() => {
      listen();
      state.ready = true;
      const url = params.get('url');
      if (!url) return;
      try {
        decodeURIComponent(new URL(url, location.href).pathname);
      } catch {
        showError(`${url}: not a valid address`);
        return;
      }
      player.open(player.add([url]), {subsong: Math.max(0, Math.floor(Number(params.get('subsong')) || 0)),
                                       seconds: Math.max(0, Number(params.get('t')) || 0)});
    }));
  }

  // The element plays; a page opened from a file may not load it at all,
  // nor start workers.
  function refuse(text) {
    showError(text);
    ui.file.disabled = true;
  }
  if (!window.kelvraWasm) {
    refuse(window.kelvraNoWasmText);
    return;
  }
  state.program = window.kelvraProgram('orvplayer');
  import('./orv-player.js').then(() => {
    player = document.createElement('orv-player');
    player.hidden = true;
    player.setAttribute('autoplay', '');
    player.volume = Number(ui.volume.value) / 100;
    player.recorded = record ? [] : null;
    start();
    document.body.appendChild(player);
    if (player.broken) {
      ui.file.disabled = true;
      return;
    }
    try {
      jobs = new Worker('player-worker.js', {name: window.kelvraProgram('orvplayer')});
    } catch (error) {
      refuse(window.kelvraHostText('The player', error.message));
      return;
    }
    jobs.onmessage = (event) => onJobs(event.data);
    jobs.onerror = (event) => showError(state.ready ? `The player stopped: ${event.message}`
                                                    : window.kelvraHostText('The player', event.message));
  }, (error) => refuse(window.kelvraHostText('The player', error.message)));
})();
