// <orv-player>: the module player as one element a site puts on its pages,
// as often as it likes, with one script:
//
//   <script type="module" src="orv-player.js"></script>
//   <orv-player src="song.orv" subsong="1" t="30"></orv-player>
//
// src names one module or several (separated by spaces), played in turn;
// playlist names a text file of module addresses, one a line. subsong and
// t (seconds) say where the first entry starts; with autoplay an entry
// starts playing as it opens (where the browser lets sound start). Its
// keys work only while it has the focus: Space or p pauses and plays, the
// arrows seek 10 seconds, n goes to the next entry. The programs, the
// worker and the worklet are found beside this script, so a bundler that
// copies the package's files and a plain script tag both work.
//
// A page with controls of its own (the player page is one) hides the
// element and drives it: add(), remove(), open(), next(), previous(),
// play(), pause(), seek(), mute(), solo(), unmuteAll() and the properties
// subsong, volume, entries, current, info, state; it hears the events
// ready, loadstart, load (detail: index, name, info, subsong and a copy of
// the module's bytes), playlistchange, timeupdate (detail: the state),
// play, pause, ended (after the last entry) and error (detail.message:
// one line saying what failed). docs/embedding.md has the whole list.
import './wasm_simd.js';

const beside = (name) => new URL(name, import.meta.url).href;
const kRate = 48000;
const kSeekStep = 10;

// One audio context and worklet for all the elements of a page; it sleeps
// while none of them plays.
let shared = null;
const playing = new Set();
function audio() {
  shared ??= (async () => {
    const context = new AudioContext({sampleRate: kRate, latencyHint: 'playback'});
    await context.audioWorklet.addModule(beside('stream-worklet.js'));
    return context;
  })();
  shared.catch(() => (shared = null));
  return shared;
}

function formatTime(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

function nameOf(url) {
  try {
    return decodeURIComponent(new URL(url).pathname.split('/').pop()) || url;
  } catch {
    return url;
  }
}

class OrvPlayer extends HTMLElement {
  #worker = null;
  #node = null;
  #gain = null;
  #volume = 1;
  #broken = false;
  #ready = false;
  #maxBytes = 0;
  #entries = []; // {name, url} or {name, file}; failed: why it did not play
  #current = null; // the entry on show
  #loadToken = 0; // the load in progress; a newer one cancels it
  #openToken = 0; // the load whose song is on show
  #loading = false;
  #choices = 0; // plays and pauses asked for: a load's own start gives way to them
  #playing = false;
  #ended = false;
  #info = null;
  #subsong = 0;
  #state = {seconds: 0, frame: 0, position: 0, row: 0, subsong: 0, channels: []};
  #muted = new Set();
  #soloed = new Set();
  #pending = new Map(); // token -> resolve of a load waiting for its module to open
  #button;
  #time;
  // Set to an array, it keeps a copy of every write handed to the worklet
  // since the last reset (tests compare them with orvplay's samples).
  recorded = null;

  get ready() {
    return this.#ready;
  }
  // It cannot play in this browser or from this host: the error said why.
  get broken() {
    return this.#broken;
  }
  get loading() {
    return this.#loading;
  }
  get playing() {
    return this.#playing;
  }
  get ended() {
    return this.#ended;
  }
  get currentTime() {
    return this.#state.seconds;
  }
  get state() {
    return this.#state;
  }
  get info() {
    return this.#info;
  }
  get entries() {
    return this.#entries.map(({name, url, failed}) => ({name, url, failed}));
  }
  get current() {
    return this.#entries.indexOf(this.#current);
  }
  get muted() {
    return new Set(this.#muted);
  }
  get soloed() {
    return new Set(this.#soloed);
  }
  get subsong() {
    return this.#subsong;
  }
  set subsong(n) {
    if (!this.#current) return;
    this.#subsong = n;
    this.#ended = false;
    this.#state.seconds = 0; // until the worker's next state
    this.#worker.postMessage({subsong: n});
  }
  get volume() {
    return this.#volume;
  }
  set volume(v) {
    this.#volume = v;
    if (this.#gain) this.#gain.gain.value = v;
  }

  connectedCallback() {
    if (this.#worker || this.#broken) return;
    const root = this.shadowRoot ?? this.attachShadow({mode: 'open'});
    root.innerHTML = '<style>:host{display:inline-flex;gap:.5em;align-items:center}:host([hidden]){display:none}' +
                     'button{min-width:44px;min-height:44px;font:inherit}</style>' +
                     '<button type="button" part="play">Play</button><span part="time">0:00</span>';
    this.#button = root.querySelector('button');
    this.#time = root.querySelector('span');
    this.#button.addEventListener('click', () => (this.#playing ? this.pause() : this.play()));
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    this.addEventListener('keydown', (event) => this.#key(event));
    if (!self.kelvraWasm) {
      this.#broken = true;
      this.#fail(self.kelvraNoWasmText);
      return;
    }
    try {
      this.#worker = new Worker(beside('player-worker.js'), {name: self.kelvraProgram('orvplayer')});
    } catch (error) {
      this.#broken = true;
      this.#fail(self.kelvraHostText('The player', error.message));
      return;
    }
    this.#worker.onmessage = (event) => this.#receive(event.data);
    this.#worker.onerror = (event) => this.#fail(this.#ready ? `The player stopped: ${event.message}`
                                                             : self.kelvraHostText('The player', event.message));
  }

  disconnectedCallback() {
    this.#worker?.terminate();
    this.#worker = null;
    this.#node?.disconnect();
    this.#node = null;
    this.#gain = null;
    this.#playing = false;
    this.#ready = false;
    playing.delete(this);
  }

  // ---- the playlist ----

  // Module addresses (relative to the page) or File objects; returns the
  // index of the first one added.
  add(sources) {
    const at = this.#entries.length;
    for (const source of sources) {
      if (typeof source === 'string') {
        const url = new URL(source, document.baseURI).href;
        this.#entries.push({name: nameOf(url), url});
      } else {
        this.#entries.push({name: source.name ?? 'module', file: source});
      }
    }
    this.#playlistChanged();
    return at;
  }

  // The entry playing gives way to the one after it (or before it, if it
  // was the last).
  remove(index) {
    const entry = this.#entries[index];
    if (!entry) return;
    this.#entries.splice(index, 1);
    if (entry === this.#current) {
      this.#current = null;
      if (this.#entries.length) {
        this.#load(this.#entries[Math.min(index, this.#entries.length - 1)]);
      } else {
        ++this.#loadToken;
        this.#openToken = -1;
        this.#loading = false;
        this.#info = null;
        this.#worker.postMessage({close: true});
        this.#node?.port.postMessage({reset: true});
        this.#stopped();
      }
    }
    this.#playlistChanged();
  }

  // Opens entry `index` at a subsong and time; with skip (1 or -1), an
  // entry that does not play gives way to the next in that direction.
  open(index, {subsong = 0, seconds = 0, skip = 0} = {}) {
    const entry = this.#entries[index];
    return entry ? this.#load(entry, {subsong, seconds, skip}) : Promise.resolve();
  }

  next() {
    this.#step(1);
  }

  // On the first entry, it starts again, as in orvplay.
  previous() {
    this.#step(-1);
  }

  #step(by) {
    const at = this.#entries.indexOf(this.#current);
    if (!this.#entries.length) return;
    const to = Math.min(Math.max(at + by, 0), this.#entries.length - 1);
    if (to !== at || by < 0) this.#load(this.#entries[to], {skip: to === at ? 0 : by});
  }

  #playlistChanged() {
    this.dispatchEvent(new Event('playlistchange'));
  }

  // ---- playing ----

  play() {
    ++this.#choices;
    return this.#setPlaying(true);
  }

  pause() {
    ++this.#choices;
    return this.#setPlaying(false);
  }

  seek(seconds) {
    if (!this.#current) return;
    this.#ended = false;
    this.#worker.postMessage({seek: Math.max(0, Number(seconds) || 0)});
  }

  mute(channel, on) {
    this.#channelSet(this.#muted, 'mute', channel, on);
  }

  solo(channel, on) {
    this.#channelSet(this.#soloed, 'solo', channel, on);
  }

  unmuteAll() {
    for (const c of this.#muted) this.#worker.postMessage({mute: c, on: false});
    for (const c of this.#soloed) this.#worker.postMessage({solo: c, on: false});
    this.#muted.clear();
    this.#soloed.clear();
  }

  #channelSet(set, what, channel, on) {
    if (!this.#info || !(channel >= 0 && channel < this.#info.channels)) return;
    on ? set.add(channel) : set.delete(channel);
    this.#worker.postMessage({[what]: channel, on});
  }

  // The context's resume waits for a gesture when there was none: it is
  // not waited for.
  // Before the first entry opens, the play waits for it.
  async #setPlaying(on) {
    if (!this.#current && !this.#entries.length) return;
    const {context} = await this.#audio();
    if (on && this.#ended) {
      this.#ended = false;
      this.#worker.postMessage({restart: true});
    }
    const changed = on !== this.#playing;
    this.#playing = on;
    on ? playing.add(this) : playing.delete(this);
    this.#button.textContent = on ? 'Pause' : 'Play';
    this.#worker.postMessage({play: on});
    if (changed) this.dispatchEvent(new Event(on ? 'play' : 'pause'));
    if (on) context.resume().catch((error) => this.#fail(error.message));
    else if (!playing.size) context.suspend().catch((error) => this.#fail(error.message));
  }

  #stopped() {
    this.#playing = false;
    playing.delete(this);
    this.#button.textContent = 'Play';
  }

  // This element's worklet node, made at its first sound.
  async #audio() {
    const context = await audio();
    if (!this.#node) {
      this.#node = new AudioWorkletNode(context, 'kelvra-stream',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      this.#gain = new GainNode(context, {gain: this.#volume});
      this.#node.connect(this.#gain).connect(context.destination);
      this.#node.port.onmessage = (event) => {
        if (event.data.finished !== undefined) this.#worker?.postMessage({finished: event.data.finished});
      };
    }
    return {context, node: this.#node};
  }

  // ---- what the worker reports ----

  #receive(m) {
    if (m.broken !== undefined) {
      if (!this.#ready) this.#fail(self.kelvraHostText('The player', m.broken));
    } else if (m.ready !== undefined) {
      this.#maxBytes = m.ready;
      this.#ready = true;
      this.dispatchEvent(new Event('ready'));
      this.#start().catch((error) => this.#fail(error.message));
    } else if (m.audio) {
      this.#audio().then(({node}) => {
        if (m.audio.reset && this.recorded) this.recorded = [];
        if (m.audio.write !== undefined && this.recorded) this.recorded.push(new Int16Array(m.audio.samples.slice(0)));
        node.port.postMessage(m.audio, m.audio.samples ? [m.audio.samples] : []);
      });
    } else if (m.opened !== undefined || m.failed !== undefined) {
      const resolve = this.#pending.get(m.opened ?? m.failed);
      this.#pending.delete(m.opened ?? m.failed);
      resolve?.(m);
    } else if (m.state) {
      if (m.state.token !== this.#openToken) return;
      this.#state = m.state;
      this.#time.textContent = formatTime(m.state.seconds);
      this.dispatchEvent(new CustomEvent('timeupdate', {detail: m.state}));
    } else if (m.drained !== undefined) {
      if (m.drained === this.#openToken) this.#songEnded();
    }
  }

  // The song played to its end: the next entry follows without a gap
  // while playing; after the last, Play hears it again.
  #songEnded() {
    this.#ended = true;
    const at = this.#entries.indexOf(this.#current);
    if (at >= 0 && at + 1 < this.#entries.length && this.#playing) {
      this.#load(this.#entries[at + 1], {gapless: true});
      return;
    }
    this.#stopped();
    this.dispatchEvent(new Event('ended'));
  }

  // The entries of src and playlist, the first opened where subsong and t say.
  async #start() {
    const src = (this.getAttribute('src') || '').split(/\s+/).filter(Boolean);
    const list = this.getAttribute('playlist');
    if (list) {
      const base = new URL(list, document.baseURI);
      const response = await fetch(base);
      if (!response.ok) throw new Error(`${list}: could not be fetched: ${response.status}`);
      const lines = (await response.text()).split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
      src.push(...lines.map((l) => new URL(l, base).href));
    }
    if (!src.length) return;
    const at = this.add(src);
    await this.open(at, {subsong: Math.max(0, Math.floor(Number(this.getAttribute('subsong')) || 0)),
                         seconds: Math.max(0, Number(this.getAttribute('t')) || 0), skip: 1});
  }

  // ---- loading ----

  #limitText() {
    return `too large: more than ${this.#maxBytes >> 20} MiB`;
  }

  // The bytes of a URL: the same origin, or one that allows it by CORS;
  // past the library's limit it stops reading.
  async #fetchBytes(url, token) {
    const controller = new AbortController();
    let response;
    try {
      response = await fetch(url, {signal: controller.signal});
    } catch {
      throw new Error('could not be fetched (is the address right, and does its server allow it by CORS?)');
    }
    if (!response.ok) throw new Error(`could not be fetched: ${response.status} ${response.statusText}`);
    if (Number(response.headers.get('Content-Length')) > this.#maxBytes) {
      controller.abort();
      throw new Error(this.#limitText());
    }
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        size += value.length;
        if (size > this.#maxBytes) throw new Error(this.#limitText());
        if (token !== this.#loadToken) return null;
        parts.push(value);
      }
    } finally {
      if (size > this.#maxBytes || token !== this.#loadToken) controller.abort();
    }
    const bytes = new Uint8Array(size);
    parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    return bytes;
  }

  async #readBytes(entry, token) {
    if (entry.url) return this.#fetchBytes(entry.url, token);
    if (entry.file.size > this.#maxBytes) throw new Error(this.#limitText());
    return new Uint8Array(await entry.file.arrayBuffer());
  }

  // Opens an entry; a newer load cancels this one. With gapless, the song
  // follows the one that just ended without dropping its last writes.
  async #load(entry, options = {}) {
    const token = ++this.#loadToken;
    this.#loading = true;
    try {
      await this.#loadEntry(entry, token, this.#choices, options);
    } catch (error) {
      this.#fail(error.message || String(error));
    } finally {
      if (token === this.#loadToken) this.#loading = false;
    }
  }

  // A play or pause chosen while it opens (the context's resume may take
  // a while) holds: the load does not start or stop the sound after it.
  async #loadEntry(entry, token, choice, {gapless = false, skip = 0, subsong = 0, seconds = 0}) {
    this.dispatchEvent(new CustomEvent('loadstart', {detail: {index: this.#entries.indexOf(entry)}}));
    let bytes;
    try {
      bytes = await this.#readBytes(entry, token);
    } catch (error) {
      if (token === this.#loadToken) this.#refuse(entry, error.message, {gapless, skip});
      return;
    }
    if (token !== this.#loadToken || !bytes) return;
    const copy = bytes.slice(); // for the listeners of load
    const opened = new Promise((resolve) => this.#pending.set(token, resolve));
    this.#worker.postMessage({open: token, bytes: bytes.buffer, subsong, seconds, reset: !gapless}, [bytes.buffer]);
    const reply = await opened;
    if (token !== this.#loadToken) return;
    if (reply.failed !== undefined) {
      this.#refuse(entry, reply.text, {gapless, skip});
      return;
    }
    // The worker stays on the main song when the subsong asked for is not
    // there: that one is on show, and one line says so.
    if (subsong >= reply.info.subsongs) {
      this.#fail(`${entry.name}: no subsong ${subsong} (it has ${reply.info.subsongs}): playing subsong 0`);
      subsong = 0;
    }
    this.#current = entry;
    delete entry.failed;
    this.#openToken = token;
    this.#muted.clear();
    this.#soloed.clear();
    this.#info = reply.info;
    this.#subsong = subsong;
    this.#ended = false;
    if (this.#playing) this.#worker.postMessage({play: true});
    const index = this.#entries.indexOf(entry);
    this.dispatchEvent(new CustomEvent('load', {detail: {index, name: entry.name, info: reply.info, subsong, bytes: copy}}));
    this.#playlistChanged();
    if (!this.hasAttribute('autoplay')) return;
    const {context} = await this.#audio();
    if (token !== this.#loadToken || (gapless && this.#playing)) return;
    // Without a gesture first, the browser keeps the sound off: Play starts it.
    await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 200))]);
    if (token === this.#loadToken && choice === this.#choices) await this.#setPlaying(context.state === 'running');
  }

  // An entry that does not play says why (and keeps the reason in its
  // entry); after the end of a song play goes on behind it, and with skip
  // the next entry in that direction is opened.
  #refuse(entry, reason, {gapless, skip}) {
    this.#fail(`${entry.name}: ${reason}`);
    entry.failed = reason;
    if (gapless) this.#current = entry;
    this.#playlistChanged();
    if (gapless) {
      this.#songEnded();
    } else if (skip) {
      const next = this.#entries[this.#entries.indexOf(entry) + skip];
      if (next) this.#load(next, {skip});
    }
  }

  #fail(message) {
    this.dispatchEvent(new CustomEvent('error', {detail: {message}}));
  }

  #key(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.target !== this) return;
    const toggle = () => (this.#playing && !this.#ended ? this.pause() : this.play());
    const keys = {
      ' ': toggle,
      p: toggle,
      ArrowLeft: () => this.seek(this.#state.seconds - kSeekStep),
      ArrowRight: () => this.seek(this.#state.seconds + kSeekStep),
      n: () => this.next(),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }
}

customElements.define('orv-player', OrvPlayer);
