// The module player page as a visitor uses it, in Chromium: each defect a
// visit found (save names and lengths, the end of a song, a seek that held
// up the page, loads that overlapped, oversized files, capped lengths,
// channel numbers), and a whole visit on a phone-sized screen: a playlist
// dropped in, keys, mute by click, volume, a shared ?url= link from another
// origin. Modules are written as module text and assembled by orvasm;
// WAV files and samples are compared with orvplay's.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {env, launch, serve, site, source, watch, work} from './pages.mjs';
import {assemble, moduleText} from './modules.mjs';
import {until} from './support.mjs';

const miravela = path.join(source, 'music/ORV.Miravela');
let server, base;

// About two seconds each; the third lasts 30 s and has two subsongs.
const short = (n) => moduleText({name: `Short ${n}`, positions: 2});
let files;
before(async () => {
  server = await serve(site, 0);
  base = `http://127.0.0.1:${server.address().port}`;
  files = {
    a: assemble('ORV.First', short('one')),
    b: assemble('ORV.Second', short('two')),
    c: assemble('third.orv', moduleText({name: 'Third', positions: 16, speed: 6, subsongs: [8]})),
    // Longer than the hour durations stop at, with names in ISO-8859-1.
    long: assemble('long.orv', moduleText({name: 'Long \\xE4\\xDF', positions: 1000, rows: 64, speed: 48,
                                             subsongs: [500], instrument: 'Gr\\xFCn'})),
  };
});
after(() => server?.close());

function orvplay(file, args = []) {
  const out = path.join(work, `orvplay-${Math.random().toString(36).slice(2)}.wav`);
  const run = spawnSync(env.ORVPLAY, ['-q', ...args, '-o', out, file]);
  assert.equal(run.status, 0, `orvplay failed: ${run.stderr}`);
  return fs.readFileSync(out);
}

// A browser with a player page that saves downloads into a folder of its own.
async function playerPage(query = '', viewport = null, args = []) {
  const browser = await launch({}, args);
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = watch(page);
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.goto(`${base}/player.html${query}`);
  await page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
  return {browser, page, errors, downloads};
}

async function openFiles(page, ...names) {
  const loads = await page.evaluate(() => window.orvweb.loads || 0);
  await (await page.$('#file')).uploadFile(...names);
  await page.waitForFunction((n) => window.orvweb.loads > n || document.getElementById('error').textContent,
                             {timeout: 30000}, loads);
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// The next finished download of the folder: its name and bytes.
async function download(downloads, known = new Set()) {
  let name;
  await until(() => {
    name = fs.readdirSync(downloads).find((f) => !known.has(f) && !f.endsWith('.crdownload'));
    return name !== undefined;
  }, 120000, 'the download', 200);
  return {name, bytes: fs.readFileSync(path.join(downloads, name))};
}

async function play(page) {
  await page.waitForFunction(() => !window.orvweb.loading, {timeout: 30000});
  if (!(await page.evaluate(() => window.orvweb.playing))) await page.click('#play');
  await page.waitForFunction(() => window.orvweb.playing && window.orvweb.seconds > 0.1, {timeout: 30000});
}

// How often a 5 ms timer of the page ran from a change of the control
// until the condition held, and how long that took. A change that holds up
// the page lets it run once at most, however long it takes.
function ticksWhile(page, id, value, condition) {
  return page.evaluate((id, value, condition) => new Promise((resolve) => {
    const done = new Function(`return ${condition}`);
    let ticks = 0;
    const timer = setInterval(() => ++ticks, 5);
    const control = document.getElementById(id);
    const t0 = performance.now();
    control.value = value;
    control.dispatchEvent(new Event('change'));
    const started = ticks;
    const wait = () => {
      if (!done()) return setTimeout(wait, 5);
      clearInterval(timer);
      resolve({ticks: ticks - started, ms: performance.now() - t0});
    };
    wait();
  }), id, value, condition);
}

// At least one timer per 100 ms: far below the 200 a free page gives.
function answered(run, what) {
  assert.ok(run.ticks >= Math.floor(run.ms / 100), `the page's timers ran ${run.ticks} times in the ${run.ms.toFixed(0)} ms ${what}`);
}

describe('player page: defects of the first version', () => {
  let browser, page, errors, downloads;
  before(async () => ({browser, page, errors, downloads} = await playerPage('?record=1')));
  after(async () => browser?.close());

  test('names a saved file after the whole file name, taken when the save starts', async () => {
    await openFiles(page, miravela);
    await page.click('#save');
    // A second song opened while the first one is saved does not rename it.
    await openFiles(page, files.a);
    assert.equal(await text(page, '#name'), 'Short one');
    const saved = await download(downloads);
    assert.equal(saved.name, 'ORV.Miravela.wav');
    assert.ok(saved.bytes.equals(orvplay(miravela)), 'the WAV file differs from orvplay\'s');
    await page.waitForFunction(() => !window.orvweb.saving);
    await page.click('#save');
    const second = await download(downloads, new Set([saved.name]));
    assert.equal(second.name, 'ORV.First.wav');
    assert.ok(second.bytes.equals(orvplay(files.a)));
  });

  test('reads Play at the end of a song, and one click plays it again', async () => {
    await openFiles(page, files.b);
    await play(page);
    await page.waitForFunction(() => window.orvweb.ended && !window.orvweb.playing, {timeout: 30000});
    assert.equal(await text(page, '#play'), 'Play');
    await page.click('#play');
    await page.waitForFunction(() => window.orvweb.playing && !window.orvweb.ended && window.orvweb.seconds > 0.3 &&
                               window.orvweb.seconds < 1.5, {timeout: 30000, polling: 20});
    assert.equal(await text(page, '#play'), 'Pause');
  });

  test('seeks and finds durations in a worker while the page answers, landing where orvplay does', async () => {
    // The page itself never runs the replayer.
    assert.equal(await page.evaluate(() => typeof window.Module), 'undefined');
    assert.equal(await page.$('script[src="orvplayer.js"]'), null);
    await openFiles(page, files.long);
    await page.waitForFunction(() => window.orvweb.duration !== null, {timeout: 60000});
    assert.match(await text(page, '#time'), / \/ 60:00\+$/, 'a capped length says so');
    // Paused, so that what is handed on after the seek is all that follows it.
    if (await page.evaluate(() => window.orvweb.playing)) await page.click('#play');
    answered(await ticksWhile(page, 'seek', '3500', 'window.orvweb.frame === 3500 * 48000'), 'of the seek');
    // The subsong's duration is found in a worker too.
    answered(await ticksWhile(page, 'subsong', '1', 'window.orvweb.duration !== null'), 'finding the duration');
    // Back to subsong 0 at 3500 s, then the samples that follow.
    await page.select('#subsong', '0');
    await page.waitForFunction(() => window.orvweb.subsong === 0 && window.orvweb.frame === 0, {timeout: 30000});
    await page.$eval('#seek', (s) => {
      s.value = '3500';
      s.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(() => window.orvweb.frame === 3500 * 48000, {timeout: 60000});
    await page.click('#play');
    await page.waitForFunction(() => window.orvweb.recorded.reduce((n, r) => n + r.length, 0) >= 2 * 48000,
                               {timeout: 30000});
    const got = Buffer.from(await page.evaluate(() => {
      const all = new Uint8Array(window.orvweb.recorded.reduce((n, r) => n + r.byteLength, 0));
      window.orvweb.recorded.reduce((at, r) => (all.set(new Uint8Array(r.buffer), at), at + r.byteLength), 0);
      let text = '';
      for (let i = 0; i < 4 * 48000; i += 8192) text += String.fromCharCode(...all.subarray(i, Math.min(i + 8192, 4 * 48000)));
      return btoa(text);
    }), 'base64');
    const want = orvplay(files.long, ['--start', '3500', '--seconds', '1']).subarray(44);
    assert.ok(got.equals(want), 'the samples after the seek differ from orvplay --start\'s');
  });

  test('shows names as ISO-8859-1 and counts channels from 0', async () => {
    assert.equal(await text(page, '#name'), 'Long äß');
    assert.deepEqual(await page.$$eval('#instruments li', (l) => l.map((e) => e.textContent)), ['Grün']);
    assert.deepEqual(await page.$$eval('#meters .meter', (m) => m.map((e) => e.textContent)),
                     Array.from({length: 4}, (_, c) => String(c)));
    assert.equal(await page.$eval('#meters .meter', (m) => m.getAttribute('aria-label')), 'Channel 0');
  });

  test('saves a song without a known end for the length chosen, cancels, and refuses past 4 GiB', async () => {
    assert.equal(await page.$eval('#length-field', (e) => e.hidden), false, 'no length to choose');
    await page.$eval('#length', (e) => (e.value = '7:00:00'));
    await page.click('#save');
    assert.match(await text(page, '#save-status'), /at most 4 GiB/);
    assert.equal(await page.evaluate(() => window.orvweb.saving), false);

    // Long enough to be cancelled while it runs.
    await page.$eval('#length', (e) => (e.value = '3:00:00'));
    await page.click('#save');
    await page.waitForFunction(() => /Saving .* \d+:\d\d of 180:00/.test(document.getElementById('save-status').textContent),
                               {timeout: 30000});
    await page.click('#save'); // now "Cancel saving"
    await page.waitForFunction(() => !window.orvweb.saving, {timeout: 30000});
    assert.equal(await text(page, '#save-status'), 'Saving cancelled.');
    assert.equal(await text(page, '#save'), 'Save as WAV');

    const known = new Set(fs.readdirSync(downloads));
    await page.$eval('#length', (e) => (e.value = '0:03'));
    await page.click('#save');
    const saved = await download(downloads, known);
    assert.equal(saved.name, 'long.orv.wav');
    assert.ok(saved.bytes.equals(orvplay(files.long, ['--seconds', '3'])), 'differs from orvplay --seconds 3');
    assert.deepEqual(fs.readdirSync(downloads).filter((f) => !known.has(f)), ['long.orv.wav'],
                     'the cancelled save left a file');
  });

  test('a save that fails leaves the page ready to save again', async () => {
    await page.evaluate(() => {
      window.realObjectURL = URL.createObjectURL;
      URL.createObjectURL = () => {
        throw new Error('no room for the file');
      };
    });
    await openFiles(page, files.b);
    await page.click('#save');
    await page.waitForFunction(() => !window.orvweb.saving && /not saved/.test(document.getElementById('save-status')?.textContent),
                               {timeout: 30000});
    assert.match(await text(page, '#save-status'), /ORV\.Second\.wav was not saved: no room for the file/);
    assert.equal(await text(page, '#save'), 'Save as WAV');
    await page.evaluate(() => (URL.createObjectURL = window.realObjectURL));
  });

  test('refuses a file larger than the library opens before reading it', async () => {
    // Sparse: reading it would take seconds and gigabytes.
    const big = path.join(work, 'big.orv');
    fs.writeFileSync(big, fs.readFileSync(files.a));
    fs.truncateSync(big, 3 * 1024 ** 3);
    await (await page.$('#file')).uploadFile(big);
    await page.waitForFunction(() => document.getElementById('error').textContent, {timeout: 30000});
    assert.equal(await text(page, '#error'), 'big.orv: too large: more than 4 MiB');
    assert.deepEqual(errors, []);
  });

  test('goes on past an entry that does not play', async () => {
    const junk = path.join(work, 'notes.txt');
    fs.writeFileSync(junk, 'not a module\n');
    await openFiles(page, files.a, junk, files.b);
    await play(page);
    await page.waitForFunction(() => window.orvweb.name === 'Short two' && window.orvweb.playing, {timeout: 30000});
    assert.deepEqual(await page.$$eval('#playlist li', (l) => l.slice(-3).map((e) => e.textContent)),
                     ['ORV.First×', 'notes.txtnot an ORV or AHX module×', 'ORV.Second×']);
  });

  test('a second file chosen while the first opens replaces it, with one audio context', async () => {
    const fresh = await playerPage();
    try {
      await fresh.page.evaluateOnNewDocument(() => {
        const Real = window.AudioContext;
        window.audioContexts = 0;
        window.AudioContext = class extends Real {
          constructor(...args) {
            super(...args);
            ++window.audioContexts;
          }
        };
      });
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
      // The second is chosen before the first has opened.
      const chosen = [miravela, files.b].map((f) => ({name: path.basename(f), b64: fs.readFileSync(f).toString('base64')}));
      await fresh.page.evaluate((list) => {
        const input = document.getElementById('file');
        for (const {name, b64} of list) {
          const transfer = new DataTransfer();
          transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
          input.files = transfer.files;
          input.dispatchEvent(new Event('change'));
        }
      }, chosen);
      await fresh.page.waitForFunction(() => window.orvweb.name === 'Short two', {timeout: 30000});
      await play(fresh.page);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(await text(fresh.page, '#error'), '');
      assert.equal(await fresh.page.evaluate(() => window.orvweb.name), 'Short two');
      assert.equal(await fresh.page.evaluate(() => window.audioContexts), 1);
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.browser.close();
    }
  });

  test('a pause pressed while the next song starts its sound holds', async () => {
    const fresh = await playerPage();
    try {
      // A busy audio thread: the context answers a resume late and takes
      // a suspend in late; the visitor presses P as the song opens.
      await fresh.page.evaluateOnNewDocument(() => {
        const {resume, suspend} = AudioContext.prototype;
        const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
        AudioContext.prototype.resume = function () {
          const resumed = resume.call(this);
          if (window.pauseOnResume) {
            window.pauseOnResume = false;
            setTimeout(() => document.dispatchEvent(new KeyboardEvent('keydown', {key: 'p'})));
          }
          return resumed.then(() => later(1000));
        };
        AudioContext.prototype.suspend = function () {
          return later(1000).then(() => suspend.call(this));
        };
      });
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.orvweb?.ready, {timeout: 60000});
      await openFiles(fresh.page, files.a);
      await play(fresh.page);
      await fresh.page.evaluate(() => (window.pauseOnResume = true));
      await openFiles(fresh.page, files.b);
      await fresh.page.waitForFunction(() => !window.orvweb.loading && !window.pauseOnResume, {timeout: 30000});
      assert.equal(await fresh.page.evaluate(() => window.orvweb.playing), false, 'the load played on');
      assert.equal(await text(fresh.page, '#play'), 'Play');
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.browser.close();
    }
  });
});

// Modules from another origin that allows them by CORS, and ones too
// large: one that says so in its Content-Length, one that does not.
function moduleServer() {
  const sent = {};
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1);
    const cors = {'Access-Control-Allow-Origin': '*'};
    if (name === 'large.orv') {
      response.writeHead(200, {...cors, 'Content-Length': 5 << 20});
      response.end(Buffer.alloc(5 << 20));
      return;
    }
    if (name === 'endless.orv') {
      response.writeHead(200, cors); // chunked, no length
      sent[name] = 0;
      const block = Buffer.alloc(1 << 16);
      const more = () => {
        while (sent[name] < 64 << 20 && response.write(block)) sent[name] += block.length;
        if (sent[name] >= 64 << 20) response.end();
      };
      response.on('drain', more);
      response.on('close', () => response.destroy());
      more();
      return;
    }
    const file = path.join(work, 'modules', name);
    if (!/^[\w.]+$/.test(name) || !fs.existsSync(file)) {
      response.writeHead(404, cors).end();
      return;
    }
    response.writeHead(200, {...cors, 'Content-Length': fs.statSync(file).size});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({server, sent})));
}

describe('player page: a visit on a phone', () => {
  let browser, page, errors, modules, other;
  const phone = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1};
  before(async () => {
    modules = await moduleServer();
    // 'localhost' is another origin than the page's 127.0.0.1.
    other = `http://localhost:${modules.server.address().port}`;
    ({browser, page, errors} = await playerPage('', phone));
  });
  after(async () => {
    await browser?.close();
    modules?.server.close();
  });

  test('lays out 390 px wide with touch targets of 44 px and named controls', async () => {
    await openFiles(page, files.c);
    await page.waitForFunction(() => window.orvweb.duration !== null, {timeout: 30000});
    const layout = await page.evaluate(() => {
      const small = [...document.querySelectorAll('button, select, input, .meter')]
        .filter((e) => e.offsetParent !== null)
        .map((e) => ({what: e.id || e.className || e.textContent, box: e.getBoundingClientRect()}))
        .filter(({box}) => box.width < 44 || box.height < 44)
        .map(({what, box}) => `${what} ${box.width.toFixed(0)}x${box.height.toFixed(0)}`);
      return {width: document.documentElement.scrollWidth, small};
    });
    assert.ok(layout.width <= 390, `the page is ${layout.width} px wide`);
    assert.deepEqual(layout.small, []);
    const tree = await page.accessibility.snapshot({interestingOnly: false});
    const nodes = [];
    const walk = (n) => (nodes.push(n), (n.children || []).forEach(walk));
    walk(tree);
    const find = (role, name) => nodes.find((n) => n.role === role && n.name === name);
    for (const name of ['Previous', 'Play', 'Pause', 'Next', 'Save as WAV'].filter((n) => n !== 'Play' && n !== 'Pause'))
      assert.ok(find('button', name), `no button ${name}`);
    assert.ok(find('button', 'Play') || find('button', 'Pause'), 'no play button');
    assert.ok(find('combobox', 'Subsong'), 'no subsong list');
    assert.ok(Math.abs(find('slider', 'Time')?.valuemax - 30.72) < 0.01, 'no time slider over the song');
    assert.equal(find('slider', 'Volume')?.valuemax, 100, 'no volume slider');
    assert.ok(find('meter', 'Channel 0')?.valuemax === 64 && find('meter', 'Channel 3'), 'no channel meters');
    // Chromium's tree does not carry aria-valuetext: the attributes say what is announced.
    assert.match(await page.$eval('#seek', (s) => s.getAttribute('aria-valuetext')), /^0:00 of 0:30$/);
    assert.equal(await page.$eval('#volume', (s) => s.getAttribute('aria-valuetext')), '100 %');
    assert.ok(find('button', 'Remove third.orv'), 'no remove button');
  });

  test('plays a dropped playlist through, with keys, mute by click and the volume', async () => {
    const dropped = await Promise.all([files.a, files.b, files.c].map(async (f) => ({
      name: path.basename(f), b64: fs.readFileSync(f).toString('base64')})));
    // Dropped on the heading, far from the file picker.
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const {name, b64} of list) transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
    }, dropped);
    await page.waitForFunction(() => window.orvweb.entries.length === 4 && window.orvweb.name === 'Short one',
                               {timeout: 30000});
    assert.equal(await page.$eval('#playlist [aria-current="true"]', (e) => e.textContent), 'ORV.First');
    await play(page);
    // The first ends and the second follows by itself.
    await page.waitForFunction(() => window.orvweb.name === 'Short two' && window.orvweb.playing, {timeout: 30000});
    assert.equal(await page.$eval('#playlist [aria-current="true"]', (e) => e.textContent), 'ORV.Second');

    const key = async (k, check, what) => {
      await page.keyboard.press(k);
      await page.waitForFunction(check, {timeout: 30000}).catch(() => assert.fail(`${k}: ${what}`));
    };
    await page.evaluate(() => document.activeElement?.blur());
    await key('n', () => window.orvweb.name === 'Third', 'next entry');
    await key('ArrowRight', () => window.orvweb.seconds >= 10, 'seek forward');
    await key('ArrowLeft', () => window.orvweb.seconds < 10, 'seek back');
    await key('ArrowUp', () => window.orvweb.subsong === 1, 'next subsong');
    await key('ArrowDown', () => window.orvweb.subsong === 0, 'previous subsong');
    await key('p', () => !window.orvweb.playing, 'pause');
    await key('Space', () => window.orvweb.playing, 'play');
    // Space on the focused Play button works the button once, not twice.
    await page.focus('#play');
    await key('Space', () => !window.orvweb.playing, 'pause by the button');
    await page.evaluate(() => document.activeElement.blur());
    await key('?', () => !document.getElementById('help').hidden, 'help');
    await key('Escape', () => document.getElementById('help').hidden, 'help closed');
    // Closing, it gives the focus back at once, not when the browser drops it from the hidden button.
    assert.ok(await page.evaluate(() => {
      for (const key of ['?', 'Escape']) document.dispatchEvent(new KeyboardEvent('keydown', {key}));
      return document.activeElement === document.body;
    }), 'the closed help kept the focus');
    await key('Space', () => window.orvweb.playing, 'play');
    // Keys typed into a text field stay there.
    await page.$eval('#length-field', (e) => (e.hidden = false));
    await page.focus('#length');
    await page.keyboard.type('np');
    assert.equal(await page.evaluate(() => window.orvweb.playing && window.orvweb.name), 'Third');
    await page.evaluate(() => document.activeElement.blur());

    // A tap on channel 0's meter mutes it; Shift+click on channel 1 solos it.
    const meter = await page.$('#meters .meter');
    const box = await meter.boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => document.querySelector('#meters .meter').classList.contains('muted') &&
                               window.orvweb.volumes[0] === 0, {timeout: 30000});
    assert.match(await page.$eval('#meters .meter', (m) => m.getAttribute('aria-valuetext')), /muted/);
    await page.keyboard.down('Shift');
    await page.click('#meters .meter:nth-child(2)');
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => document.querySelector('#meters .meter:nth-child(2)').classList.contains('soloed'),
                               {timeout: 30000});
    assert.match(await page.$eval('#meters .meter:nth-child(2)', (m) => m.textContent), /S/);

    // The volume slider by its keys.
    await page.focus('#volume');
    for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowLeft');
    assert.equal(await page.$eval('#volume', (v) => v.getAttribute('aria-valuetext')), '95 %');
    assert.equal(await page.evaluate(() => window.orvweb.gain), 0.95);
    await page.keyboard.press('ArrowDown'); // the slider's, not a subsong change
    assert.equal(await page.evaluate(() => window.orvweb.subsong), 0);

    // Removing an entry; the address keeps the subsong and the time.
    await page.click('[aria-label="Remove ORV.First"]');
    assert.deepEqual(await page.evaluate(() => window.orvweb.entries), ['third.orv', 'ORV.Second', 'third.orv']);
    assert.match(await page.evaluate(() => location.search), /subsong=0&t=\d/);
    assert.deepEqual(errors, []);
  });

  test('opens a ?url= link at its subsong and time after one click, and refuses what it cannot play', async () => {
    // As browsers do for a page opened from a link: sound only after a
    // gesture. puppeteer's own evaluations count as one, so until the click
    // the page is only looked at through plain protocol calls.
    const browser = await launch({}, ['--autoplay-policy=document-user-activation-required']);
    const link = {browser, page: await browser.newPage()};
    try {
      link.errors = watch(link.page);
      await link.page.setViewport(phone);
      const session = await link.page.createCDPSession();
      const peek = async (expression) =>
        (await session.send('Runtime.evaluate', {expression, returnByValue: true})).result.value;
      await link.page.goto(`${base}/player.html?url=${encodeURIComponent(`${other}/third.orv`)}&subsong=1&t=5`);
      await until(() => peek('window.orvweb?.loaded || document.getElementById("error").textContent'), 30000,
                  'the linked module');
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await peek('document.getElementById("error").textContent'), '');
      assert.equal(await peek('navigator.userActivation.hasBeenActive'), false);
      assert.equal(await peek('window.orvweb.playing'), false, 'sound before a gesture');
      assert.equal(await peek('document.getElementById("play").textContent'), 'Play');
      await link.page.click('#play');
      await link.page.waitForFunction(() => window.orvweb.playing && window.orvweb.subsong === 1 &&
                                      window.orvweb.seconds >= 5, {timeout: 30000});
      assert.equal(await link.page.$eval('#subsong', (s) => s.value), '1');
      assert.deepEqual(link.errors, []);
      const refusals = [
        [`${other}/large.orv`, 'large.orv: too large: more than 4 MiB'],
        [`${other}/endless.orv`, 'endless.orv: too large: more than 4 MiB'],
        [`${other}/missing.orv`, 'missing.orv: could not be fetched: 404 Not Found'],
        [`${base}/player.css`, 'player.css: not an ORV or AHX module'],
      ];
      for (const [url, line] of refusals) {
        await link.page.goto(`${base}/player.html?url=${encodeURIComponent(url)}`);
        await link.page.waitForFunction(() => document.getElementById('error').textContent, {timeout: 30000});
        assert.equal(await text(link.page, '#error'), line);
      }
      assert.ok(modules.sent['endless.orv'] < 32 << 20, `${modules.sent['endless.orv']} bytes were sent`);
    } finally {
      await link.browser.close();
    }
  });
});

describe('player page: defects of the second version', () => {
  let modules, other;
  before(async () => {
    modules = await moduleServer();
    other = `http://localhost:${modules.server.address().port}`;
  });
  after(() => modules?.server.close());

  const blur = (page) => page.evaluate(() => document.activeElement?.blur());
  const key = async (page, k, check, what) => {
    await page.keyboard.press(k);
    await page.waitForFunction(check, {timeout: 30000}).catch(() => assert.fail(`${k}: ${what}`));
  };

  test('Next and n, N go past an entry that does not play, both ways', async () => {
    const damaged = path.join(work, 'trunc100.orv');
    fs.writeFileSync(damaged, fs.readFileSync(files.c).subarray(0, 100));
    const {browser, page, errors} = await playerPage();
    try {
      await openFiles(page, files.a, damaged, files.b);
      await page.waitForFunction(() => window.orvweb.name === 'Short one', {timeout: 30000});
      await page.click('#next');
      await page.waitForFunction(() => window.orvweb.name === 'Short two', {timeout: 30000});
      assert.match(await text(page, '#playlist li:nth-child(2)'), /trunc100\.orvtruncated/);
      await blur(page);
      await key(page, 'N', () => window.orvweb.name === 'Short one' && !window.orvweb.loading, 'previous entry');
      await key(page, 'n', () => window.orvweb.name === 'Short two' && !window.orvweb.loading, 'next entry');
      assert.equal(await page.$eval('#playlist [aria-current="true"]', (e) => e.textContent), 'ORV.Second');
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });

  test('Space pauses wherever the focus is but in a text field', async () => {
    const {browser, page, errors} = await playerPage();
    try {
      await openFiles(page, files.a, files.c);
      await play(page);
      await page.click('#playlist li:nth-child(1) .entry');
      await page.waitForFunction(() => !window.orvweb.loading && window.orvweb.playing && window.orvweb.seconds > 0.5,
                                 {timeout: 30000});
      const loads = await page.evaluate(() => window.orvweb.loads);
      // The entry just clicked keeps the focus: Space pauses and plays on.
      assert.ok(await page.evaluate(() => document.activeElement.classList.contains('entry')));
      await key(page, 'Space', () => !window.orvweb.playing, 'pause on the entry');
      const at = await page.evaluate(() => window.orvweb.seconds);
      await key(page, 'Space', () => window.orvweb.playing, 'play on the entry');
      assert.equal(await page.evaluate(() => window.orvweb.loads), loads, 'the entry was loaded again');
      assert.ok(await page.evaluate(() => window.orvweb.seconds) >= at, 'the song started again');
      // Next at the last entry keeps the focus on a button that does nothing.
      await page.click('#next');
      await page.waitForFunction(() => window.orvweb.name === 'Third' && window.orvweb.playing, {timeout: 30000});
      await page.click('#next');
      await key(page, 'Space', () => !window.orvweb.playing, 'pause on Next');
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });

  test('a link to a missing subsong plays the main song, shows it, and says so in one line', async () => {
    const url = encodeURIComponent(`${other}/third.orv`);
    const {browser, page, errors} = await playerPage(`?url=${url}&subsong=99`);
    try {
      await page.waitForFunction(() => window.orvweb.loaded && window.orvweb.duration !== null, {timeout: 30000});
      assert.equal(await text(page, '#error'), 'third.orv: no subsong 99 (it has 2): playing subsong 0');
      assert.equal(await page.$eval('#subsong', (s) => s.value), '0');
      assert.ok(Math.abs(await page.evaluate(() => window.orvweb.duration) - 30.72) < 0.01);
      await play(page);
      assert.equal(await page.evaluate(() => window.orvweb.subsong), 0);
      await page.waitForFunction(() => window.orvweb.seconds > 1.5, {timeout: 30000});
      // The address names the new subsong's start at once.
      await blur(page);
      await page.keyboard.press('ArrowUp');
      assert.match(await page.evaluate(() => location.search), /subsong=1&t=0\.0$/);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });

  test('keyboard-only visitors mute and solo every channel', async () => {
    const wide = assemble('wide.orv', moduleText({name: 'Wide', channels: 16, positions: 8}));
    const {browser, page, errors} = await playerPage();
    try {
      await openFiles(page, wide);
      await play(page);
      const meter = (c) => `#meters .meter:nth-child(${c + 1})`;
      const is = (c, what) => page.waitForFunction((s, w) => document.querySelector(s).classList.contains(w),
                                                   {timeout: 30000}, meter(c), what);
      // The meters are in the tab order: Enter mutes, Shift+Enter solos.
      await page.focus('#play');
      let tabs = 0;
      while (!(await page.evaluate((s) => document.activeElement === document.querySelector(s), meter(0)))) {
        assert.ok(++tabs < 30, 'no meter takes the focus');
        await page.keyboard.press('Tab');
      }
      await page.keyboard.press('Enter');
      await is(0, 'muted');
      await page.keyboard.press('Tab');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Shift');
      await is(1, 'soloed');
      // m and two digits, as in orvplay, for channels past 9; ! unmutes all.
      await blur(page);
      for (const k of ['m', '1', '2']) await page.keyboard.press(k);
      await is(12, 'muted');
      await page.waitForFunction(() => window.orvweb.volumes[12] === 0, {timeout: 30000});
      await page.keyboard.press('!');
      await page.waitForFunction(() => !document.querySelector('#meters .muted, #meters .soloed'), {timeout: 30000});
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });
});
