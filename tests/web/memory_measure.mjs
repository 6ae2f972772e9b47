// How much memory the player page's renderer holds over many loads with
// far seeks, as a visitor makes them: a figure to read, not a test (the
// machine is shared and the browser's own caches vary).
//   ORVASM=build/tools/orvasm/orvasm ... node tests/web/memory_measure.mjs [LOADS]
// (the environment of the browser tests: tests/web/CMakeLists.txt)
// It prints, every 25 loads, the renderers' own memory and the heaps of the
// page and of the workers.
import fs from 'node:fs';

import {assemble, moduleText} from './modules.mjs';
import {launch, serve, site} from './pages.mjs';

const loads = Number(process.argv[2] || 75);
// MEMORY_LOADS=0: one load, seeks only; MEMORY_SEEKS=0: loads only;
// MEMORY_COLLECT=1: a collection in the page and each worker before each figure.
const reload = process.env.MEMORY_LOADS !== '0';
const seeks = process.env.MEMORY_SEEKS === '0' ? [] : [3000, 1500, 3500];
const long = assemble('long.orv', moduleText({name: 'Long', positions: 1000, rows: 64, speed: 48, subsongs: [500]}));
const name = `memory-${process.pid}.orv`;
fs.copyFileSync(long, `${site}/${name}`);
const server = await serve(site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
// MEMORY_PLAY=0: the sound never starts (no gesture), so nothing is written.
// MEMORY_FLAGS: more Chromium flags (e.g. --js-flags=--liftoff-only).
const flags = (process.env.MEMORY_FLAGS || '').split(' ').filter(Boolean);
if (process.env.MEMORY_PLAY !== '0') flags.push('--autoplay-policy=no-user-gesture-required');
const browser = await launch({}, flags);

// The renderer processes' own memory in kilobytes: their anonymous pages
// (resident, not shared with a file; the program text every process maps
// would otherwise count once per process), and their proportional share.
function rendererKb() {
  const kb = {anonymous: 0, pss: 0, each: []};
  const all = [];
  const walk = (p) => fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').split(' ').filter(Boolean)
    .forEach((c) => (all.push(c), walk(c)));
  walk(browser.process().pid);
  for (const p of all) {
    try {
      if (!fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const anonymous = Number(/Anonymous:\s+(\d+)/.exec(rollup)[1]);
      kb.anonymous += anonymous;
      kb.each.push((anonymous / 1024).toFixed(1));
      kb.pss += Number(/Pss:\s+(\d+)/.exec(rollup)[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb;
}

// The JS heaps of the page and the workers (after a collection in each,
// with MEMORY_COLLECT=1) and the workers' WebAssembly memories, in MB.
const collect = process.env.MEMORY_COLLECT === '1';
async function heaps(page) {
  const mb = (n) => (n / 1048576).toFixed(1);
  const used = async (client) => {
    if (collect) await client.send('HeapProfiler.collectGarbage');
    return (await client.send('Runtime.getHeapUsage')).usedSize;
  };
  const session = await page.target().createCDPSession();
  const out = [`page JS ${mb(await used(session))}`];
  await session.detach();
  for (const worker of page.workers()) {
    const wasm = await worker.evaluate(() => self.Module?.HEAPU8?.length ?? 0);
    out.push(`worker JS ${mb(await used(worker.client))} wasm ${mb(wasm)}`);
  }
  return out.join(', ');
}

try {
  const page = await browser.newPage();
  await page.goto(`${base}/player.html?url=${name}`);
  await page.waitForFunction(() => window.orvweb?.loads >= 1, {timeout: 60000});
  const report = async (n) => {
    const figures = await heaps(page);
    const kb = rendererKb();
    console.log(`${String(n).padStart(4)} loads: renderers ${(kb.anonymous / 1024).toFixed(1)} MB anonymous, ` +
                `${(kb.pss / 1024).toFixed(0)} MB PSS (each ${kb.each.join(' + ')}); ${figures}`);
  };
  await report(1);
  for (let n = 2; n <= loads; ++n) {
    if (reload) {
      await page.evaluate(() => document.querySelector('#playlist button.entry').click());
      await page.waitForFunction((n) => window.orvweb.loads >= n && !window.orvweb.loading, {timeout: 60000}, n);
    }
    for (const to of seeks) {
      await page.evaluate((to) => {
        const seek = document.getElementById('seek');
        seek.max = '3600';
        seek.value = String(to);
        seek.dispatchEvent(new Event('change'));
      }, to);
      await page.waitForFunction((to) => Math.abs(window.orvweb.seconds - to) < 5, {timeout: 60000}, to);
    }
    if (n % 25 === 0) await report(n);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(`${site}/${name}`, {force: true});
}
