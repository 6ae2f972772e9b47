// <orv-player>: the module player as one element a site puts on its pages,
// as often as it likes, with one script:
//
//   <script type="module" src="orv-player.js"></script>
//   <orv-player src="song.orv" subsong="1" t="30"></orv-player>
//
// src names one module or several (separated by spaces), played in turn;
// playlist names a text file of module addresses, one a line. subsong and
// t (seconds) say where the first entry starts. Methods play(), pause(),
// seek(seconds); events play, pause, ended (after the last entry) and
// error (detail.message: one line saying what failed). Its keys work only
// while it has the focus: Space or p pauses and plays, the arrows seek 10
// seconds, n goes to the next entry. The programs, the worker and the
// worklet are found beside this script, so a bundler that copies the
// package's files and a plain script tag both work.
import './wasm_simd.js';

const beside = (name) => new URL(name, import.meta.url).href;
const kRate = 48000;
const kSeekStep = 10;

// One audio context and worklet for all the elements of a page.
let shared = null;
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

class OrvPlayer extends HTMLElement {
  #worker = null;
  #node = null;
  #entries = [];
  #at = 0;
  #token = 0;
  #playing = false;
  #ended = false;
  #seconds = 0;
  #ready = null;
  #button;
  #time;

  get playing() {
    return this.#playing;
  }
  get currentTime() {
    return this.#seconds;
  }

  connectedCallback() {
    if (this.#worker) return;
    const root = this.shadowRoot ?? this.attachShadow({mode: 'open'});
    root.innerHTML = '<style>:host{display:inline-flex;gap:.5em;align-items:center}' +
                     'button{min-width:44px;min-height:44px;font:inherit}</style>' +
                     '<button type="button" part="play">Play</button><span part="time">0:00</span>';
    this.#button = root.querySelector('button');
    this.#time = root.querySelector('span');
    this.#button.addEventListener('click', () => (this.#playing ? this.pause() : this.play()));
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    this.addEventListener('keydown', (event) => this.#key(event));
    if (!self.kelvraWasm) {
      this.#fail(self.kelvraNoWasmText);
      return;
    }
    try {
      this.#worker = new Worker(beside('player-worker.js'), {name: self.kelvraProgram('orvplayer')});
    } catch (error) {
      this.#fail(self.kelvraHostText('The player', error.message));
      return;
    }
    this.#ready = new Promise((resolve) => {
      this.#worker.onmessage = (event) => (event.data.ready !== undefined ? resolve() : this.#receive(event.data));
    });
    this.#worker.onerror = (event) => this.#fail(self.kelvraHostText('The player', event.message));
    this.#start().catch((error) => this.#fail(error.message));
  }

  disconnectedCallback() {
    this.#worker?.terminate();
    this.#worker = null;
    this.#node?.disconnect();
    this.#node = null;
    this.#playing = false;
  }

  async play() {
    const context = await audio();
    await this.#connect(context);
    if (this.#ended) {
      this.#ended = false;
      this.#worker.postMessage({restart: true});
    }
    this.#playing = true;
    this.#button.textContent = 'Pause';
    this.#worker.postMessage({play: true});
    await context.resume();
    this.dispatchEvent(new Event('play'));
  }

  pause() {
    if (!this.#playing) return;
    this.#playing = false;
    this.#button.textContent = 'Play';
    this.#worker?.postMessage({play: false});
    this.dispatchEvent(new Event('pause'));
  }

  seek(seconds) {
    this.#ended = false;
    this.#worker?.postMessage({seek: Math.max(0, Number(seconds) || 0)});
  }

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
    this.#entries = src.map((s) => new URL(s, document.baseURI).href);
    await this.#ready;
    if (this.#entries.length)
      await this.#open(0, Number(this.getAttribute('subsong')) || 0, Number(this.getAttribute('t')) || 0);
  }

  // Opens entry `at`; one that does not play is an error event, and the
  // next entry follows.
  async #open(at, subsong = 0, seconds = 0) {
    this.#at = at;
    const token = ++this.#token;
    const url = this.#entries[at];
    const name = decodeURIComponent(new URL(url).pathname.split('/').pop());
    let bytes;
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`could not be fetched: ${response.status} ${response.statusText}`);
      bytes = await response.arrayBuffer();
    } catch (error) {
      this.#entryFailed(name, error.message.startsWith('could not') ? error.message
                        : 'could not be fetched (is the address right, and does its server allow it by CORS?)');
      return;
    }
    if (token !== this.#token) return;
    this.#worker.postMessage({open: token, bytes, subsong, seconds, reset: true}, [bytes]);
  }

  #entryFailed(name, reason) {
    this.#fail(`${name}: ${reason}`);
    this.#next();
  }

  #next() {
    if (this.#at + 1 < this.#entries.length) {
      this.#open(this.#at + 1);
      return;
    }
    this.#ended = true;
    this.#playing = false;
    this.#button.textContent = 'Play';
    this.dispatchEvent(new Event('ended'));
  }

  async #connect(context) {
    if (this.#node) return;
    this.#node = new AudioWorkletNode(context, 'kelvra-stream',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    this.#node.connect(context.destination);
    this.#node.port.onmessage = (event) => {
      if (event.data.finished !== undefined) this.#worker?.postMessage({finished: event.data.finished});
    };
  }

  #receive(m) {
    if (m.audio) {
      audio().then((context) => this.#connect(context)).then(() => {
        this.#node?.port.postMessage(m.audio, m.audio.samples ? [m.audio.samples] : []);
      });
    } else if (m.failed !== undefined) {
      if (m.failed === this.#token) this.#entryFailed(decodeURIComponent(this.#entries[this.#at].split('/').pop()), m.text);
    } else if (m.opened !== undefined) {
      if (m.opened === this.#token && this.#playing) this.#worker.postMessage({play: true});
    } else if (m.state) {
      if (m.state.token !== this.#token) return;
      this.#seconds = m.state.seconds;
      this.#time.textContent = formatTime(m.state.seconds);
    } else if (m.drained !== undefined) {
      if (m.drained === this.#token) this.#next();
    } else if (m.broken !== undefined) {
      this.#fail(self.kelvraHostText('The player', m.broken));
    }
  }

  #fail(message) {
    this.dispatchEvent(new CustomEvent('error', {detail: {message}}));
  }

  #key(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.target !== this) return;
    const keys = {
      ' ': () => (this.#playing ? this.pause() : this.play()),
      p: () => (this.#playing ? this.pause() : this.play()),
      ArrowLeft: () => this.seek(this.#seconds - kSeekStep),
      ArrowRight: () => this.seek(this.#seconds + kSeekStep),
      n: () => this.#at + 1 < this.#entries.length && this.#open(this.#at + 1),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }
}

customElements.define('orv-player', OrvPlayer);
