// What the browser tests need around Chromium: a private PulseAudio server
// with a null sink (a real-time audio clock that records what it plays),
// the page server, child processes that are always ended, and comparisons.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls a condition every interval ms for up to limit ms.
export async function until(condition, limit, what, interval = 50) {
  const end = Date.now() + limit;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

const children = new Set();
function endAll() {
  for (const child of children) child.kill('SIGKILL');
}
process.on('exit', endAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));

// A child process, ended with SIGKILL when the tests end however they end.
export function start(command, args, options = {}) {
  const child = spawn(command, args, {stdio: ['ignore', 'pipe', 'pipe'], ...options});
  children.add(child);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    children.delete(child);
    resolve(code ?? 128 + (signal === 'SIGKILL' ? 9 : 15));
  }));
  return child;
}

export async function stop(child, signal = 'SIGTERM', grace = 5000) {
  if (!children.has(child)) return child.exited;
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), grace);
  const code = await child.exited;
  clearTimeout(timer);
  return code;
}

export function onPath(program) {
  return spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
}

// A PulseAudio server of our own with one null sink at 48000 Hz, s16le,
// stereo, without rewinds (so its monitor records every sample it played).
// Nothing it writes lands outside dir.
export class Pulse {
  constructor(dir) {
    this.dir = dir;
    this.socket = path.join(dir, 'native');
    fs.writeFileSync(path.join(dir, 'client.conf'), 'autospawn = no\n');
    // Clients that open the server's default format (Chromium does) get
    // the sink's rate, so nothing is resampled.
    fs.writeFileSync(path.join(dir, 'daemon.conf'), 'default-sample-rate = 48000\n');
    this.clientEnv = {
      PULSE_SERVER: `unix:${this.socket}`,
      PULSE_CLIENTCONFIG: path.join(dir, 'client.conf'),
      PULSE_COOKIE: path.join(dir, 'cookie'),
    };
  }

  async start() {
    const env = {...process.env, HOME: this.dir, XDG_RUNTIME_DIR: this.dir, XDG_CONFIG_HOME: this.dir,
                 PULSE_RUNTIME_PATH: this.dir, PULSE_STATE_PATH: this.dir,
                 PULSE_CONFIG: path.join(this.dir, 'daemon.conf')};
    this.server = start('pulseaudio', [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
      '-L', 'module-null-sink sink_name=kelvra format=s16le rate=48000 channels=2 norewinds=1',
      '-L', `module-native-protocol-unix socket=${this.socket} auth-anonymous=1`,
    ], {env});
    this.server.stderr.on('data', () => {});
    this.server.stdout.on('data', () => {});
    await until(() => spawnSync('pactl', ['info'], {env: {...process.env, ...this.clientEnv}}).status === 0,
                20000, 'the PulseAudio server');
    spawnSync('pactl', ['set-default-sink', 'kelvra'], {env: {...process.env, ...this.clientEnv}});
  }

  // Records the sink's monitor: raw s16le stereo at 48000 Hz.
  record(file) {
    const out = fs.openSync(file, 'w');
    this.recorder = start('parec', ['-d', 'kelvra.monitor', '--format=s16le', '--rate=48000',
                                    '--channels=2', '--latency-msec=10', '--raw'],
                          {env: {...process.env, ...this.clientEnv}, stdio: ['ignore', out, 'ignore']});
    fs.closeSync(out);
  }

  async end() {
    if (this.recorder) await stop(this.recorder, 'SIGINT');
    if (this.server) await stop(this.server);
  }
}

// Stereo frames of 16-bit samples, as 32-bit words, from raw bytes.
export function frames(bytes) {
  return new Uint32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.byteLength / 4));
}

// How a recording follows the expected audio: where the music starts in
// it, how much of it came in order, and each place where the recording
// departs: silence put in (inserted, in frames), music skipped (dropped)
// or played again (repeated). Samples are compared exactly.
export function follow(heard, expected) {
  const look = 64;
  const same = (h, e) => {
    for (let k = 0; k < look; ++k) if (heard[h + k] !== expected[e + k]) return false;
    return true;
  };
  let h = heard.findIndex((f) => f !== 0);
  const e0 = expected.findIndex((f) => f !== 0);
  if (h < 0 || e0 < 0 || !same(h, e0)) return {found: false};
  let e = e0;
  const departures = [];
  while (h < heard.length && e < expected.length) {
    if (heard[h] === expected[e]) {
      ++h, ++e;
      continue;
    }
    let z = h;
    while (z < heard.length && heard[z] === 0) ++z;
    if (z + look > heard.length) break; // the end of the play
    let t = -1;
    for (let d = 0; d < 48000 && t < 0; ++d) {
      if (e + d + look <= expected.length && same(z, e + d)) t = e + d;
      else if (d > 0 && e - d >= 0 && same(z, e - d)) t = e - d;
    }
    departures.push({at: e, inserted: z - h, dropped: Math.max(0, t - e), repeated: t < 0 ? 0 : Math.max(0, e - t),
                     lost: t < 0});
    if (t < 0) break;
    h = z;
    e = t;
  }
  return {found: true, first: e0, through: e, departures};
}
