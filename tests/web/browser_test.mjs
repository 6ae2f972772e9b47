// The web pages in Debian's Chromium (headless, driven by puppeteer-core),
// against the native programs: the intro's pictures equal the native
// intro's pictures, the audio the page hands to Web Audio equals
// orv_DecodeFrame's output, pictures and buffers keep to the audio clock
// (a PulseAudio null sink gives Chromium a real one and records what it
// played), and the player page saves the same WAV bytes as orvplay -o.
//
// Exits with 77 (skipped) when the web build, Chromium or puppeteer-core
// is missing. Settings come from the environment (tests/web/CMakeLists.txt).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {env, launch, serve, site, source, watch, work} from './pages.mjs';
import {follow, frames, onPath, Pulse, start, until} from './support.mjs';

const seconds = Number(env.KELVRA_WEB_SECONDS || 60);

const trace = env.KELVRA_WEB_TRACE ? (text) => console.log(`# ${text}`) : () => {};

const module = path.join(source, 'music/ORV.Miravela');
let server, base;

before(async () => {
  server = await serve(site, 0);
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => {
  server?.close();
});

// RGB bytes of a kept picture of the intro page ('canvas': what it shows).
async function pagePicture(page, which) {
  const b64 = await page.evaluate((k) => {
    const image = k === 'canvas'
      ? document.querySelector('canvas').getContext('2d').getImageData(0, 0, 640, 480)
      : window.kelvra.kept[k];
    if (!image) return null;
    const rgb = new Uint8Array(image.width * image.height * 3);
    for (let i = 0, j = 0; i < image.data.length; i += 4, j += 3) rgb.set(image.data.subarray(i, i + 3), j);
    let text = '';
    for (let i = 0; i < rgb.length; i += 8192) text += String.fromCharCode(...rgb.subarray(i, i + 8192));
    return btoa(text);
  }, which);
  return b64 === null ? null : Buffer.from(b64, 'base64');
}

function pixelDifference(got, want) {
  if (!got) return 'no picture';
  if (got.length !== want.length) return `${got.length} bytes instead of ${want.length}`;
  let wrong = 0, first = -1;
  for (let i = 0; i < want.length; i += 3)
    if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
      if (wrong++ === 0) first = i / 3;
    }
  return wrong ? `${wrong} pixels differ, the first at (${first % 640}, ${Math.floor(first / 640)})` : '';
}

// The native intro's pictures at the given indexes, under SDL's dummy
// driver with no sound device (pictures do not depend on the sound).
async function nativePictures(indexes) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, 'asound.conf'), 'pcm.!default { type hw card 99 }\n');
  const program = start(env.KELVRA_PROGRAM, [], {
    cwd: source,
    env: {...env, SDL_VIDEODRIVER: 'dummy', LD_PRELOAD: env.KELVRA_PICTURE_DUMP, ALSA_CONFIG_PATH:
          path.join(dir, 'asound.conf'), KELVRA_DUMP_PICTURES: indexes.join(','), KELVRA_DUMP_DIR: dir},
  });
  const code = await program.exited;
  assert.equal(code, 0, 'the native intro did not end normally');
  return Object.fromEntries(indexes.map((k) => [k, fs.readFileSync(path.join(dir, `picture-${k}.rgb`))]));
}

function decodeFrames(count) {
  const out = path.join(work, `decoded-${count}.raw`);
  const run = spawnSync(env.KELVRA_DECODE_FRAMES, [module, String(count), out]);
  assert.equal(run.status, 0, `decode_frames failed: ${run.stderr}`);
  return fs.readFileSync(out);
}

const havePulse = onPath('pulseaudio') && onPath('parec');

describe('intro page', () => {
  const buffers = seconds * 50; // the run lasts this many pictures
  const kept = [0, 1, 13, 181, 400].filter((k) => k < buffers - 1);
  const last = buffers - 1;
  let pulse, browser, page, errors, run, native;

  before(async () => {
    const pulseDir = fs.mkdtempSync(path.join(work, 'pulse-'));
    if (havePulse) {
      pulse = new Pulse(pulseDir);
      await pulse.start();
      pulse.record(path.join(pulseDir, 'sink.raw'));
    }
    trace('sound server ' + (pulse ? 'started' : 'absent'));
    const nativeRun = nativePictures(kept);
    browser = await launch(pulse ? pulse.clientEnv : {});
    trace('browser started');
    page = await browser.newPage();
    errors = watch(page);
    await page.goto(`${base}/?stop=${last}&keep=${[...kept, last].join(',')}&record=1`);
    await page.waitForFunction(() => ['ready', 'failed'].includes(window.kelvra.phase), {timeout: 60000});
    trace('page ready');
    await page.click('canvas');
    trace('clicked');
    await until(async () => {
      const k = await page.evaluate(() => ({phase: window.kelvra.phase, pictures: window.kelvra.pictures}));
      trace(`${k.phase}: ${k.pictures} pictures`);
      return ['ended', 'failed'].includes(k.phase);
    }, (seconds + 120) * 1000, 'the end of the intro', 1000);
    run = await page.evaluate(async () => {
      const k = window.kelvra;
      const report = k.report;
      let text = '';
      const bytes = report ? new Uint8Array(report.recording.buffer) : new Uint8Array(0);
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      return {phase: k.phase, exitStatus: k.exitStatus, pictures: k.pictures, audio: k.audio,
              finished: k.finished, underruns: k.underruns, finishedAtPicture: k.finishedAtPicture,
              firstPictureMs: k.firstPictureMs, played: report?.played, recording: btoa(text)};
    });
    trace('page ended');
    native = await nativeRun;
    trace('native pictures taken');
    if (pulse) await pulse.end();
  });
  after(async () => {
    await browser?.close();
    await pulse?.end();
  });

  test('runs from the click to its end with no console error', () => {
    assert.deepEqual(errors, []);
    assert.equal(run.phase, 'ended');
    assert.equal(run.exitStatus, 0);
    assert.equal(run.audio, true, 'the page had no sound');
    assert.equal(run.pictures, buffers, 'the break after the last picture ends it without another');
    console.log(`# first picture ${run.firstPictureMs.toFixed(0)} ms after the click`);
  });

  test('shows the native pictures', async () => {
    for (const k of kept) assert.equal(pixelDifference(await pagePicture(page, k), native[k]), '', `picture ${k}`);
    const shown = await pagePicture(page, 'canvas');
    assert.equal(pixelDifference(shown, await pagePicture(page, last)), '', 'the canvas keeps the last picture');
  });

  test('hands orv_DecodeFrame\'s output to Web Audio, byte for byte', () => {
    const heard = Buffer.from(run.recording, 'base64');
    assert.equal(heard.length, run.played * 4);
    // The writes still queued when the program stopped were not played.
    assert.ok(heard.length >= (buffers - 10) * 3840, `only ${heard.length / 3840} buffers played`);
    const expected = decodeFrames(Math.ceil(heard.length / 3840));
    const differ = heard.findIndex((b, i) => b !== expected[i]);
    assert.equal(differ, -1, `first difference in buffer ${Math.floor(differ / 3840)}`);
  });

  // Counted against the audio clock, never the wall clock. A page that falls
  // behind on a busy machine finds both of its writes finished and draws one
  // picture for them, as the desktop intro does; and the worklet may run dry
  // for a moment there. The start must be whole; later dry spells are the
  // soak's to count (scripts/web.sh test --seconds 600).
  test('keeps to the audio clock: one picture per finished buffer, a gap-free start', () => {
    const lastFinish = run.finished[run.finished.length - 1];
    const startEnd = run.finished[Math.min(50, run.finished.length - 1)];
    assert.deepEqual(run.underruns.filter((f) => f <= startEnd), [], 'the sound ran dry in its first second');
    const later = run.underruns.filter((f) => f > startEnd && f <= lastFinish);
    console.log(`# worklet underruns after the first second: ${later.length}`);
    assert.ok(run.pictures <= run.finished.length + 2,
              `${run.pictures} pictures against ${run.finished.length} buffers finished`);
    // Every picture after the first few follows one or two more finished buffers.
    const steps = run.finishedAtPicture.slice(5).map((n, i) => n - run.finishedAtPicture[4 + i]);
    assert.ok(steps.every((s) => s >= 0 && s <= 2), 'a picture without its buffer or after several');
    // Buffers a second of the audio clock, once the device's buffer has
    // filled (its first writes finish at once); a dry spell stretches the
    // clock without buffers, so the figure holds only without one.
    const rate = (run.finished.length - 21) / ((lastFinish - run.finished[20]) / 48000);
    console.log(`# ${rate.toFixed(3)} buffers a second of the audio clock`);
    if (later.length === 0) assert.ok(Math.abs(rate - 50) < 0.25, `${rate.toFixed(3)} buffers a second of the audio clock`);
  });

  // Between Web Audio and the sound server lies Chromium's own output
  // stream: on a loaded machine it may put in silence, or play silence in
  // place of a block it got late. Those are reported; the music must come
  // in order, never played twice or lost.
  test('plays into the sound server in order', {skip: !havePulse && 'PulseAudio is not installed'}, () => {
    const heard = frames(fs.readFileSync(path.join(pulse.dir, 'sink.raw')));
    const expected = frames(decodeFrames(buffers + 4));
    const result = follow(heard, expected);
    assert.ok(result.found, 'the music does not start the recording');
    const inserted = result.departures.reduce((sum, d) => sum + d.inserted, 0);
    const dropped = result.departures.reduce((sum, d) => sum + d.dropped, 0);
    console.log(`# sink: ${(result.through / 48000).toFixed(2)} s of the music in order; ` +
                `${result.departures.length} departures: ${(inserted / 48).toFixed(0)} ms of silence put in, ` +
                `${(dropped / 48).toFixed(0)} ms of music left out`);
    assert.deepEqual(result.departures.filter((d) => d.repeated || d.lost), []);
    // What the worklet and Chromium's output still held when the page
    // stopped (about ten buffers) may miss the recorder's end.
    assert.ok(result.through >= (buffers - 20) * 960, `the recording ends after ${result.through} frames`);
  });
});

describe('intro page input', () => {
  let browser;
  after(async () => {
    await browser?.close();
  });

  test('keys, other buttons and lost sound leave it running, a middle click on the canvas ends it', async () => {
    browser = await launch();
    const page = await browser.newPage();
    const errors = watch(page);
    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.kelvra.phase === 'ready', {timeout: 60000});
    await page.click('canvas');
    await page.waitForFunction(() => window.kelvra.pictures > 5, {timeout: 30000});
    await page.keyboard.press('Space');
    await page.click('canvas', {button: 'right'});
    const shown = await page.evaluate(() => window.kelvra.pictures);
    await page.waitForFunction((n) => window.kelvra.pictures > n + 5, {timeout: 30000}, shown);
    assert.equal(await page.evaluate(() => window.kelvra.phase), 'running');
    // Sound that stops for good leaves the intro running, silent.
    await page.evaluate(() => window.Module.audioNode.context.suspend());
    const silent = await page.evaluate(() => window.kelvra.pictures);
    await page.waitForFunction((n) => window.kelvra.pictures > n + 25, {timeout: 30000}, silent);
    // The button must still be down when the intro takes its press.
    const box = await (await page.$('canvas')).boundingBox();
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down({button: 'middle'});
    await page.waitForFunction(() => window.kelvra.phase === 'ended', {timeout: 30000});
    await page.mouse.up({button: 'middle'});
    assert.equal(await page.evaluate(() => window.kelvra.exitStatus), 0);
    assert.deepEqual(errors, []);
  });
});

describe('intro page close button', () => {
  let browser;
  before(async () => (browser = await launch()));
  after(async () => browser?.close());

  // Started with Enter on the focused canvas, a key turns the twister and
  // goes on; the close button then ends the intro, clicked or tapped.
  for (const how of ['click', 'tap']) {
    test(`ends the intro by a ${how} on the close button`, async () => {
      const page = await browser.newPage();
      const errors = watch(page);
      if (how === 'tap') await page.setViewport({width: 700, height: 800, hasTouch: true, isMobile: true});
      await page.goto(`${base}/`);
      await page.waitForFunction(() => window.kelvra.phase === 'ready', {timeout: 60000});
      assert.equal(await page.$eval('canvas', (c) => c.getAttribute('aria-label')),
                   'The Kelvra intro: click or press Enter to start; keys turn the twister');
      await page.focus('canvas');
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'CANVAS');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.kelvra.pictures > 5, {timeout: 30000});
      await page.keyboard.press('KeyA');
      const shown = await page.evaluate(() => window.kelvra.pictures);
      await page.waitForFunction((n) => window.kelvra.pictures > n + 10, {timeout: 30000}, shown);
      assert.equal(await page.evaluate(() => window.kelvra.phase), 'running', 'a key ended the intro');
      if (how === 'tap') {
        const box = await (await page.$('#close')).boundingBox();
        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      } else {
        await page.click('#close');
      }
      await page.waitForFunction(() => window.kelvra.phase === 'ended', {timeout: 30000});
      assert.equal(await page.evaluate(() => window.kelvra.exitStatus), 0);
      assert.equal(await page.$eval('#status', (e) => e.textContent),
                   'The intro has ended. Reload the page to see it again.');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('player page', () => {
  let browser, page, errors, downloads;

  before(async () => {
    browser = await launch();
    page = await browser.newPage();
    errors = watch(page);
    downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(`${base}/player.html`);
    await page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
  });
  after(async () => {
    await browser?.close();
  });

  async function openModule(file) {
    const loads = await page.evaluate(() => window.orvweb.loads || 0);
    const input = await page.$('#file');
    await input.uploadFile(file);
    await page.waitForFunction((n) => (window.orvweb.loads || 0) > n || document.getElementById('error').textContent,
                               {timeout: 30000}, loads);
  }

  // What the page saves for the subsong on show, as bytes.
  async function saved() {
    const before = new Set(fs.readdirSync(downloads));
    await page.click('#save');
    let name;
    await until(() => {
      name = fs.readdirSync(downloads).find((f) => !before.has(f) && !f.endsWith('.crdownload'));
      return name !== undefined;
    }, 120000, 'the WAV file', 200);
    // The file is complete once the browser renames it from .crdownload.
    return fs.readFileSync(path.join(downloads, name));
  }

  function orvplay(file, args = []) {
    const out = path.join(work, `orvplay-${path.basename(file)}.wav`);
    const run = spawnSync(env.ORVPLAY, ['-q', ...args, '-o', out, file]);
    assert.equal(run.status, 0, `orvplay failed: ${run.stderr}`);
    return fs.readFileSync(out);
  }

  test('plays a module, showing its name, place, time and channels', async () => {
    await openModule(module);
    assert.equal(await page.$eval('#error', (e) => e.textContent), '');
    assert.equal(await page.$eval('#name', (e) => e.textContent), 'Miravela');
    if (!(await page.evaluate(() => window.orvweb.playing))) await page.click('#play');
    await page.waitForFunction(() => window.orvweb.seconds > 1 && window.orvweb.volumes.some((v) => v > 0),
                               {timeout: 30000});
    assert.equal(await page.$$eval('#meters .meter', (m) => m.length), 8);
    await page.click('#play'); // pause
    const paused = await page.evaluate(() => window.orvweb.seconds);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok(await page.evaluate(() => window.orvweb.seconds) - paused < 0.2, 'it went on while paused');
    // Seek to one minute: position and row follow.
    await page.$eval('#seek', (s) => {
      s.value = '60';
      s.dispatchEvent(new Event('change'));
    });
    // The seek runs in the page's worker: its result comes back.
    await page.waitForFunction(() => Math.abs(window.orvweb.seconds - 60) < 0.2, {timeout: 30000});
    assert.match(await page.$eval('#where', (e) => e.textContent), /^Position [1-9]\d*, row \d+/);
  });

  test('saves the bytes orvplay -o renders', async () => {
    const wav = await saved();
    const expected = orvplay(module);
    assert.equal(wav.length, expected.length);
    assert.ok(wav.equals(expected), 'the WAV files differ');
  });

  test('opens AHX modules and refuses other files with a message', async () => {
    const ahx = path.join(work, 'example.ahx');
    const run = spawnSync(env.ORVASM, [path.join(source, 'tests/modtext/fixtures/ahx_example.txt'), ahx]);
    assert.equal(run.status, 0, `orvasm failed: ${run.stderr}`);
    await openModule(ahx);
    assert.equal(await page.$eval('#error', (e) => e.textContent), '');
    assert.match(await page.$eval('#about', (e) => e.textContent), /AHX, 4 channels/);
    assert.ok((await saved()).equals(orvplay(ahx)), 'the AHX module\'s WAV files differ');

    const junk = path.join(work, 'notes.txt');
    fs.writeFileSync(junk, 'not a module\n');
    await openModule(junk);
    assert.match(await page.$eval('#error', (e) => e.textContent), /^notes\.txt: not an ORV or AHX module/);
    assert.deepEqual(errors, []);
  });
});

describe('a browser without WebAssembly SIMD', () => {
  // Such a browser finds no module with SIMD instructions valid: the pages'
  // own probe answers no.
  const noSimd = () => {
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => !new Uint8Array(bytes.buffer ?? bytes).includes(253) && validate(bytes);
  };

  test('plays the player page\'s module with the portable program, saving orvplay\'s bytes', async () => {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      const errors = watch(page);
      await page.evaluateOnNewDocument(noSimd);
      const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
      const session = await browser.target().createCDPSession();
      await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      await page.goto(`${base}/player.html`);
      await page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
      assert.equal(await page.evaluate(() => window.kelvraWasmSimd), false);
      assert.equal(await page.evaluate(() => window.orvweb.program), 'orvplayer-portable.js');
      await (await page.$('#file')).uploadFile(module);
      await page.waitForFunction(() => window.orvweb.loads > 0 && window.orvweb.duration !== null, {timeout: 60000});
      assert.equal(await page.$eval('#error', (e) => e.textContent), '');
      await page.waitForFunction(() => !window.orvweb.loading, {timeout: 30000});
      if (!(await page.evaluate(() => window.orvweb.playing))) await page.click('#play');
      await page.waitForFunction(() => window.orvweb.playing && window.orvweb.seconds > 0.5, {timeout: 30000});
      await page.click('#save');
      let name;
      await until(() => {
        name = fs.readdirSync(downloads).find((f) => !f.endsWith('.crdownload'));
        return name !== undefined;
      }, 120000, 'the WAV file', 200);
      const out = path.join(work, 'orvplay-nosimd.wav');
      assert.equal(spawnSync(env.ORVPLAY, ['-q', '-o', out, module]).status, 0);
      assert.ok(fs.readFileSync(path.join(downloads, name)).equals(fs.readFileSync(out)), 'the WAV files differ');
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });

  test('plays the intro with the portable program', async () => {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      const errors = watch(page);
      await page.evaluateOnNewDocument(noSimd);
      const requested = [];
      page.on('request', (r) => requested.push(new URL(r.url()).pathname));
      await page.goto(`${base}/`);
      await page.waitForFunction(() => window.kelvra.phase === 'ready', {timeout: 60000});
      await page.click('canvas');
      await page.waitForFunction(() => window.kelvra.pictures > 10, {timeout: 30000});
      assert.ok(requested.includes('/kelvra-portable.js') && !requested.includes('/kelvra.js'), requested.join(' '));
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });
});

describe('a browser without WebAssembly', () => {
  test('is told so on both pages, which then load no program', async () => {
    const browser = await launch();
    try {
      for (const [url, line] of [['/player.html', '#error'], ['/', '#prompt']]) {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument(() => {
          delete window.WebAssembly;
        });
        const requested = [];
        page.on('request', (r) => requested.push(new URL(r.url()).pathname));
        await page.goto(`${base}${url}`);
        await page.waitForFunction((s) => document.querySelector(s).textContent.includes('lacks WebAssembly.'),
                                   {timeout: 30000}, line);
        assert.ok(!requested.some((r) => /^\/(kelvra|orvplayer)/.test(r)), `${url} loaded ${requested.join(' ')}`);
        if (url === '/player.html') assert.ok(await page.$eval('#file', (f) => f.disabled), 'the file picker is enabled');
        await page.close();
      }
    } finally {
      await browser.close();
    }
  });
});

describe('intro page on a phone', () => {
  test('shows the whole 640x480 picture scaled to the screen\'s width', async () => {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.setViewport({width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1});
      await page.goto(`${base}/`);
      await page.waitForFunction(() => window.kelvra.phase === 'ready', {timeout: 60000});
      const layout = await page.evaluate(() => {
        const canvas = document.querySelector('canvas');
        const box = canvas.getBoundingClientRect();
        return {page: document.documentElement.scrollWidth, left: box.left, right: box.right, width: box.width,
                height: box.height, pixels: [canvas.width, canvas.height]};
      });
      assert.ok(layout.page <= 390, `the page is ${layout.page} px wide`);
      assert.ok(layout.left >= 0 && layout.right <= 390, `the picture lies at ${layout.left}..${layout.right}`);
      assert.ok(Math.abs(layout.width / layout.height - 4 / 3) < 0.01, `shown ${layout.width}x${layout.height}`);
      assert.deepEqual(layout.pixels, [640, 480]);
    } finally {
      await browser.close();
    }
  });
});

describe('a host that does not allow what the pages need', () => {
  test('says in one line what failed and what to allow, and plays once it is allowed', async () => {
    const strict = await serve(site, 0, {'Content-Security-Policy': "default-src 'self'"});
    const allowing = await serve(site, 0, {'Content-Security-Policy': "default-src 'self' 'wasm-unsafe-eval'"});
    const browser = await launch();
    try {
      const at = (server) => `http://127.0.0.1:${server.address().port}`;
      const csp = "this site's Content-Security-Policy must allow 'wasm-unsafe-eval' in script-src.";
      const served = 'it must be served over http or https (scripts/web.sh serve, or any web server).';
      const cases = [
        [`${at(strict)}/player.html`, '#error', `The player cannot start: ${csp}`],
        [`${at(strict)}/`, '#prompt', `The intro cannot start: ${csp}`],
        [`file://${site}/player.html`, '#error', `The player cannot start from a file: ${served}`],
        [`file://${site}/index.html`, '#prompt', `The intro cannot start from a file: ${served}`],
      ];
      for (const [url, line, want] of cases) {
        const page = await browser.newPage();
        await page.goto(url);
        await page.waitForFunction((s) => !['', 'Loading…'].includes(document.querySelector(s).textContent),
                                   {timeout: 30000}, line).catch(() => {});
        assert.equal(await page.$eval(line, (e) => e.textContent), want, url);
        await page.close();
      }
      const page = await browser.newPage();
      await page.goto(`${at(allowing)}/player.html`);
      await page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
      await page.goto(`${at(allowing)}/`);
      await page.waitForFunction(() => window.kelvra.phase === 'ready', {timeout: 60000});
    } finally {
      await browser.close();
      strict.close();
      allowing.close();
    }
  });
});
