// The page's side of the browser's exec services: sleeping until a signal
// comes, interval timers, and the audio device's stream into the page's
// AudioWorkletNode (Module.audioNode, made by the page before the program
// starts, from stream-worklet.js).
mergeInto(LibraryManager.library, {
  $kelvraWait: {wakeUp: null},

  kelvra_sleep__deps: ['$kelvraWait'],
  kelvra_sleep: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      kelvraWait.wakeUp = wakeUp;
    });
  },

  // Signals are raised from inside calls into the program (a finished
  // write, a timer); the sleeper resumes only once that call is over.
  kelvra_wake__deps: ['$kelvraWait'],
  kelvra_wake: function() {
    var wakeUp = kelvraWait.wakeUp;
    if (!wakeUp) return;
    kelvraWait.wakeUp = null;
    Promise.resolve().then(function() { wakeUp(); });
  },

  $kelvraTimers: {next: 1, live: {}},

  kelvra_timer_start__deps: ['$kelvraTimers'],
  kelvra_timer_start: function(period_us, timer) {
    var id = kelvraTimers.next++;
    kelvraTimers.live[id] = setInterval(function() {
      Module['_kelvra_timer_fired'](timer);
    }, Math.max(1, period_us / 1000));
    return id;
  },

  kelvra_timer_stop__deps: ['$kelvraTimers'],
  kelvra_timer_stop: function(id) {
    if (kelvraTimers.live[id] !== undefined) clearInterval(kelvraTimers.live[id]);
    delete kelvraTimers.live[id];
  },

  // Writes at the worklet, oldest first; when the audio context stops for
  // good (the output went away), they are finished silently at the pace
  // they would play, so the program never waits for ever.
  $kelvraAudio: {pending: [], silent: null},

  kelvra_audio_open__deps: ['$kelvraAudio'],
  kelvra_audio_open: function() {
    var node = Module['audioNode'];
    if (!node) return -1;
    kelvraAudio.pending = [];
    node.port.onmessage = function(event) {
      var m = event.data;
      if (m.finished !== undefined) {
        var at = kelvraAudio.pending.indexOf(m.finished);
        if (at >= 0) kelvraAudio.pending.splice(at, 1);
        Module['_kelvra_audio_finished'](m.finished);
      }
      if (m.underrun) Module['_kelvra_audio_underrun']();
      if (Module['onAudioMessage']) Module['onAudioMessage'](m);
    };
    node.context.onstatechange = function() {
      if (node.context.state === 'running' || kelvraAudio.silent) return;
      kelvraAudio.silent = setInterval(function() {
        var serial = kelvraAudio.pending.shift();
        if (serial !== undefined) Module['_kelvra_audio_finished'](serial);
      }, 20);
    };
    node.port.postMessage({reset: true});
    return 0;
  },

  // The bytes are copied: the buffer is the program's again at once.
  kelvra_audio_write__deps: ['$kelvraAudio'],
  kelvra_audio_write: function(serial, data, length) {
    var bytes = HEAPU8.slice(data, data + length);
    kelvraAudio.pending.push(serial);
    Module['audioNode'].port.postMessage({write: serial, samples: bytes.buffer}, [bytes.buffer]);
  },

  kelvra_audio_abort__deps: ['$kelvraAudio'],
  kelvra_audio_abort: function(serial) {
    var at = kelvraAudio.pending.indexOf(serial);
    if (at >= 0) kelvraAudio.pending.splice(at, 1);
    Module['audioNode'].port.postMessage({abort: serial});
  },

  kelvra_audio_close__deps: ['$kelvraAudio'],
  kelvra_audio_close: function() {
    var node = Module['audioNode'];
    if (kelvraAudio.silent) clearInterval(kelvraAudio.silent);
    kelvraAudio.silent = null;
    kelvraAudio.pending = [];
    node.context.onstatechange = null;
    node.port.postMessage({reset: true});
  },
});
