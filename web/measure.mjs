// Figures of the web build, measured side by side with the native build:
// file sizes, the pages' load times, the time from the click to the intro's
// first picture, the longest time the player page's thread was blocked
// while it opened, seeked and saved a module, and the replayer's render
// speed in Chromium against the native program.
//   node web/measure.mjs SITE_FOLDER DECODE_FRAMES MODULE
// DECODE_FRAMES is the native test tool build/tests/web/decode_frames;
// player_render_time beside it times the native render.
// (needs puppeteer-core from tests/web and Debian's Chromium)
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import zlib from 'node:zlib';

import {serve} from './serve.mjs';

const [site, decodeFrames, module] = process.argv.slice(2);
if (!module) {
  console.error('usage: node web/measure.mjs SITE_FOLDER DECODE_FRAMES MODULE');
  process.exit(2);
}
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

console.log('file                     bytes   gzip -9');
for (const name of fs.readdirSync(site).sort()) {
  const file = path.join(site, name);
  if (!fs.statSync(file).isFile()) continue;
  const data = fs.readFileSync(file);
  console.log(`${name.padEnd(22)} ${String(data.length).padStart(8)}  ${String(zlib.gzipSync(data, {level: 9}).length).padStart(8)}`);
}

// The longest gap between the page's animation frames, and its longest
// task, while it opens the module, seeks to nine tenths of it and saves it.
async function longestBlock(page, file) {
  await page.evaluate(() => {
    window.blocks = {longest: 0, task: 0, last: performance.now()};
    const frame = (now) => {
      window.blocks.longest = Math.max(window.blocks.longest, now - window.blocks.last);
      window.blocks.last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.blocks.task = Math.max(window.blocks.task, e.duration);
    }).observe({type: 'longtask'});
  });
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => Number(document.getElementById('seek').max) > 1, {timeout: 120000});
  const target = await page.$eval('#seek', (s) => {
    s.value = String(Number(s.max) * 0.9);
    s.dispatchEvent(new Event('change'));
    return Number(s.value);
  });
  await page.waitForFunction((t) => Math.abs(window.orvweb.seconds - t) < 1, {timeout: 120000}, target);
  const saved = await page.evaluate(() => window.orvweb.saved);
  await page.click('#save');
  await page.waitForFunction((n) => window.orvweb.saved > n, {timeout: 120000}, saved);
  return {...(await page.evaluate(() => window.blocks)), target};
}

const server = await serve(site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvra-measure-'));
const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
              '--disable-sync', '--no-first-run', '--disable-quic', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args});
try {
  const firsts = [], loads = [];
  for (let run = 0; run < 5; ++run) {
    const page = await browser.newPage();
    const t0 = Date.now();
    await page.goto(`${base}/?stop=10`);
    await page.waitForFunction(() => window.kelvra.phase === 'ready');
    loads.push(Date.now() - t0);
    await page.click('canvas');
    await page.waitForFunction(() => window.kelvra.phase === 'ended');
    firsts.push(await page.evaluate(() => window.kelvra.firstPictureMs));
    await page.close();
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(`intro page: ready to start ${median(loads)} ms after navigation, first picture ` +
              `${median(firsts).toFixed(0)} ms after the click (median of 5; local server)`);

  const playerLoads = [];
  for (let run = 0; run < 5; ++run) {
    const page = await browser.newPage();
    const t0 = Date.now();
    await page.goto(`${base}/player.html`);
    await page.waitForFunction(() => window.orvweb.ready);
    playerLoads.push(Date.now() - t0);
    await page.close();
  }
  console.log(`player page: ready ${median(playerLoads)} ms after navigation (median of 5; local server)`);

  const bytes = fs.readFileSync(module);
  const page = await browser.newPage();
  await page.goto(`${base}/player.html`);
  await page.waitForFunction(() => window.orvweb.ready);
  const blocked = await longestBlock(page, module);
  console.log(`player page: its thread was blocked at most ${blocked.longest.toFixed(0)} ms (longest task ` +
              `${blocked.task.toFixed(0)} ms) while it opened ${path.basename(module)}, seeked to ` +
              `${blocked.target.toFixed(0)} s and saved it`);
  if (await page.evaluate(() => window.orvweb.playing)) await page.click('#play');
  // The replayer runs in the page's workers (in the page itself before it had them).
  const realm = page.workers().at(-1) ?? page;
  // One run in the browser, then one natively, eleven times over, so that
  // each pair sees the same load on a shared machine; each after a run that warms it up
  // (the browser's compiler tiers, the native caches). The native build
  // times the same calls inside its process, as the page does; its timer
  // sits beside decode_frames.
  await realm.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    globalThis.measured = {data: Module._malloc(bytes.length), size: bytes.length, out: Module._malloc(4 * 16384)};
    Module.HEAPU8.set(bytes, globalThis.measured.data);
  }, bytes.toString('base64'));
  const browserRuns = [], nativeRuns = [];
  for (let run = -1; run < 11; ++run) {
    const browserRun = await realm.evaluate(() => {
      const {data, size, out} = globalThis.measured;
      const t0 = performance.now();
      const player = Module._web_player_open(data, size);
      let frames = 0;
      for (let n; (n = Module._orv_player_render(player, out, 16384)) > 0;) frames += n;
      Module._orv_player_close(player);
      return {ms: performance.now() - t0, frames};
    });
    if (run < 0) continue;
    browserRuns.push(browserRun);
    const timer = spawnSync(path.join(path.dirname(decodeFrames), 'player_render_time'), [module, '2'],
                            {encoding: 'utf8'});
    if (timer.status !== 0) throw new Error(`player_render_time failed: ${timer.stderr || timer.error}`);
    const [nativeFrames, , ms] = timer.stdout.trim().split('\n').map(Number);
    if (nativeFrames !== browserRun.frames)
      throw new Error(`native rendered ${nativeFrames} frames, the browser ${browserRun.frames}`);
    nativeRuns.push(ms);
  }
  const frames = browserRuns[0].frames;
  const b = browserRuns.map((r) => r.ms), n = nativeRuns;
  const figures = (ms) => `${Math.min(...ms).toFixed(1)} ms / ${median(ms).toFixed(1)} ms = ` +
                          `${(frames / 48 / median(ms)).toFixed(0)}x real time`;
  console.log(`render of ${path.basename(module)} (${(frames / 48000).toFixed(1)} s of music), ` +
              'open and render in pulls of 16384 frames, timed in process, min / median of 11:');
  console.log(`  Chromium (wasm): ${figures(b)}`);
  console.log(`  native:          ${figures(n)}`);
  // The median of the eleven side-by-side ratios.
  console.log(`  the browser takes ${median(b.map((ms, k) => ms / n[k])).toFixed(2)} times as long`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
