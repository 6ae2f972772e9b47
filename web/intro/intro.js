// The intro's page: loads the program, its module and its images, shows
// a start prompt and starts the intro on a click on the canvas (browsers
// allow sound only after a gesture), so its picture 0 is the first one
// drawn after the click (or Enter on the focused canvas). Input on the
// canvas goes to the program as SDL events; the close button beside it and
// leaving the page send its window's close request.
//
// Test hooks (query parameters): stop=K sends the break signal once
// picture K is shown, so the canvas keeps picture K; keep=A,B,... keeps a
// copy of those pictures; record=1 keeps the audio handed to Web Audio.
// window.kelvra holds the page's state and what it measured.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const stopAt = params.has('stop') ? Number(params.get('stop')) : -1;
  const keep = new Set((params.get('keep') || '').split(',').filter((s) => s !== '').map(Number));
  const record = params.get('record') === '1';
  const files = ['music/ORV.Miravela', 'gfx/green_grass.bmp', 'gfx/logo_mid.bmp', 'gfx/font2.bmp'];

  const canvas = document.querySelector('canvas');
  const prompt = document.getElementById('prompt');
  const status = document.getElementById('status');
  const close = document.getElementById('close');

  const state = {
    phase: 'loading', // loading, ready, running, ended, failed
    exitStatus: null,
    pictures: 0,
    kept: {},
    clickedAt: 0,
    firstPictureMs: null,
    finished: [], // audio clock frame of every finished write
    underruns: [], // audio clock frame of every underrun
    finishedAtPicture: [], // writes finished when each picture was shown
    audio: false,
    report: null, // with record=1: {played, underruns, recording} once ended
  };
  window.kelvra = state;

  function fail(text) {
    state.phase = 'failed';
    prompt.textContent = text;
    status.textContent = text;
  }

  const Module = {
    noInitialRun: true,
    // A program the host does not let the browser compile (its
    // Content-Security-Policy) ends here.
    onAbort: (reason) => state.phase === 'loading' && fail(window.kelvraHostText('The intro', reason)),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onPicture: (index) => {
      state.pictures = index + 1;
      state.finishedAtPicture.push(state.finished.length);
      if (index === 0) state.firstPictureMs = performance.now() - state.clickedAt;
      if (keep.has(index)) {
        const context = canvas.getContext('2d');
        state.kept[index] = context.getImageData(0, 0, canvas.width, canvas.height);
      }
      if (index === stopAt) Module._kelvra_break();
    },
    onAudioMessage: (m) => {
      if (m.finished !== undefined) state.finished.push(m.frame);
      if (m.underrun) state.underruns.push(m.frame);
    },
  };
  window.Module = Module;

  // What the worklet played, as 16-bit samples (with record=1).
  function audioReport(node) {
    return new Promise((resolve) => {
      const previous = node.port.onmessage;
      node.port.onmessage = (event) => {
        if (event.data.report) {
          node.port.onmessage = previous;
          resolve(event.data.report);
        } else if (previous) {
          previous(event);
        }
      };
      node.port.postMessage({report: true});
    });
  }

  async function openAudio() {
    try {
      const context = new AudioContext({sampleRate: 48000, latencyHint: 'playback'});
      await context.audioWorklet.addModule('stream-worklet.js');
      const node = new AudioWorkletNode(context, 'kelvra-stream',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      node.connect(context.destination);
      if (record) node.port.postMessage({record: true});
      await context.resume();
      return node;
    } catch (error) {
      console.warn(`No sound: ${error.message}`);
      return null;
    }
  }

  function button(event) {
    return event.button === 0 ? 1 : event.button === 1 ? 2 : event.button === 2 ? 3 : 0;
  }

  function listen() {
    canvas.addEventListener('mousedown', (event) => {
      if (event.button === 1) event.preventDefault(); // no autoscroll
      Module._kelvra_sdl_button(1, button(event), event.offsetX, event.offsetY);
    });
    window.addEventListener('mouseup', (event) => {
      Module._kelvra_sdl_button(0, button(event), event.offsetX, event.offsetY);
    });
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    // Keys on the close button work the button; every other key turns the twister.
    window.addEventListener('keydown', (event) => {
      if (!event.repeat && event.target !== close) Module._kelvra_sdl_key(1, event.keyCode);
    });
    window.addEventListener('keyup', (event) => {
      if (event.target !== close) Module._kelvra_sdl_key(0, event.keyCode);
    });
    window.addEventListener('pagehide', () => Module._kelvra_sdl_quit());
    close.addEventListener('click', () => Module._kelvra_sdl_quit());
    close.disabled = false;
  }

  async function start() {
    state.clickedAt = performance.now();
    prompt.remove();
    const node = await openAudio();
    if (node) {
      Module.audioNode = node;
      state.audio = true;
    }
    state.phase = 'running';
    listen();
    // main's waits hand the thread back to the browser: its result comes
    // when it has really returned.
    const code = await Module.ccall('main', 'number', ['number', 'number'], [0, 0], {async: true});
    if (node) {
      if (record) state.report = await audioReport(node);
      await node.context.close();
    }
    state.exitStatus = code;
    state.phase = 'ended';
    close.disabled = true;
    status.textContent = code === 0 ? 'The intro has ended. Reload the page to see it again.'
                                    : `The intro stopped unexpectedly (exit status ${code}).`;
  }

  async function load() {
    if (!window.kelvraWasm) throw new Error(window.kelvraNoWasmText);
    const program = window.kelvraProgram('kelvra');
    const contents = await Promise.all(files.map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
      return new Uint8Array(await response.arrayBuffer());
    }));
    await new Promise((resolve, reject) => {
      Module.onRuntimeInitialized = resolve;
      const script = document.createElement('script');
      script.src = program;
      script.onerror = () => reject(new Error(`${program} did not load`));
      document.body.appendChild(script);
    });
    // The program's current folder and "PROGDIR:" are both the root.
    files.forEach((name, i) => {
      const folder = name.slice(0, name.lastIndexOf('/'));
      if (!Module.FS.analyzePath('/' + folder).exists) Module.FS.mkdir('/' + folder);
      Module.FS.writeFile('/' + name, contents[i]);
    });
    state.phase = 'ready';
    prompt.textContent = 'Click to start';
    const begin = () => {
      canvas.removeEventListener('click', begin);
      canvas.removeEventListener('keydown', beginByKey);
      start().catch((error) => fail(`The intro stopped: ${error.message}`));
    };
    const beginByKey = (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      begin();
    };
    canvas.addEventListener('click', begin);
    canvas.addEventListener('keydown', beginByKey);
  }

  load().catch((error) => fail(location.protocol === 'file:' ? window.kelvraHostText('The intro', error.message)
                                                             : `The intro could not be loaded: ${error.message}`));
})();
