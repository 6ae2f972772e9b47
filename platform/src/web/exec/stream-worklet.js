// The audio device's player on the Web Audio thread: writes of interleaved
// signed 16-bit stereo samples, played back to back. Like a sound card's
// buffer, it holds six periods of 960 frames beyond what it is playing: a
// write is reported finished once its last frame fits into that buffer, so
// the reports follow the audio clock. A quantum that finds nothing to play
// after play began is an underrun: silence, reported once per dry spell.
//
// Play starts once the buffer is full and one more frame waits, as a sound
// card starts when its buffer is full and the program has to wait to write
// more: the program's start-up then cannot leave a gap behind the first
// writes.
//
// Messages in: {write: serial, samples: ArrayBuffer}, {abort: serial},
// {reset: true}, {record: true} (keep what is played), {report: true}.
// Messages out: {finished: serial, frame}, {underrun: true, frame},
// {report: {played, underruns, recording}}; frame is the audio clock's
// frame count when it happened.
const kHeldFrames = 6 * 960;

class KelvraStream extends AudioWorkletProcessor {
  constructor() {
    super();
    this.reset();
    this.underruns = 0;
    this.played = 0;
    this.recording = null;
    this.recorded = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  // A new stream: what was counted and recorded so far stays.
  reset() {
    this.writes = []; // {serial, samples: Int16Array, at: frames played, done}
    this.started = false;
    this.dry = false;
  }

  receive(m) {
    if (m.reset) this.reset();
    if (m.record) {
      this.recording = [];
      this.recorded = 0;
    }
    if (m.write !== undefined) {
      this.writes.push({serial: m.write, samples: new Int16Array(m.samples), at: 0, done: false});
      this.finishFitting();
      if (!this.started && this.queuedFrames() > kHeldFrames) this.started = true;
    }
    if (m.abort !== undefined) {
      this.writes = this.writes.filter((w) => w.serial !== m.abort);
      this.finishFitting();
    }
    if (m.report) {
      this.port.postMessage({report: {played: this.played, underruns: this.underruns,
                                      recording: this.joinRecording()}});
    }
  }

  joinRecording() {
    if (!this.recording) return null;
    const all = new Int16Array(this.recorded);
    let at = 0;
    for (const part of this.recording) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }

  queuedFrames() {
    return this.writes.reduce((sum, w) => sum + w.samples.length / 2 - w.at, 0);
  }

  // Reports every write whose end now lies within the held frames.
  finishFitting() {
    let ahead = 0;
    for (const w of this.writes) {
      ahead += w.samples.length / 2 - w.at;
      if (ahead > kHeldFrames) break;
      if (!w.done) {
        w.done = true;
        this.port.postMessage({finished: w.serial, frame: currentFrame});
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    let k = 0;
    while (this.started && k < n && this.writes.length) {
      const w = this.writes[0];
      const s = w.samples;
      const frames = Math.min(n - k, s.length / 2 - w.at);
      for (let i = 0; i < frames; ++i) {
        left[k + i] = s[2 * (w.at + i)] / 32768;
        right[k + i] = s[2 * (w.at + i) + 1] / 32768;
      }
      w.at += frames;
      k += frames;
      if (w.at * 2 >= s.length) this.writes.shift();
    }
    if (k > 0) this.dry = false;
    if (k < n) {
      left.fill(0, k);
      right.fill(0, k);
      if (this.started && k < n && !this.dry && !this.writes.length) {
        this.dry = true;
        ++this.underruns;
        this.port.postMessage({underrun: true, frame: currentFrame});
      }
    }
    this.played += k;
    if (this.recording && k > 0) {
      // What was handed to Web Audio, as the 16-bit samples it came from.
      const part = new Int16Array(2 * k);
      for (let i = 0; i < k; ++i) {
        part[2 * i] = Math.round(left[i] * 32768);
        part[2 * i + 1] = Math.round(right[i] * 32768);
      }
      this.recording.push(part);
      this.recorded += part.length;
    }
    this.finishFitting();
    return true;
  }
}

registerProcessor('kelvra-stream', KelvraStream);
