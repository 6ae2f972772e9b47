// <orv-player> as a site uses it: the npm package's tarball (npm pack of
// build-web/package) installed into a scratch site, two elements on one
// page driven by their methods and keys, and the events they send.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {assemble, moduleText} from './modules.mjs';
import {launch, serve, site, source, watch, work} from './pages.mjs';

const packageDir = path.join(source, 'build-web/package');
let server, base, browser;

function npm(args, cwd) {
  const run = spawnSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], {cwd, encoding: 'utf8'});
  assert.equal(run.status, 0, `npm ${args.join(' ')}: ${run.stderr}`);
  return run.stdout.trim();
}

before(async () => {
  const scratch = fs.mkdtempSync(path.join(work, 'site-'));
  const tarball = npm(['pack', packageDir, '--pack-destination', work], scratch).split('\n').pop();
  fs.writeFileSync(path.join(scratch, 'package.json'), '{"name": "scratch-site", "private": true}\n');
  npm(['install', '--offline', path.join(work, tarball)], scratch);
  fs.copyFileSync(assemble('short.orv', moduleText({name: 'Short'})), path.join(scratch, 'short.orv'));
  fs.writeFileSync(path.join(scratch, 'index.html'), `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="module" src="node_modules/kelvra-orv-player/orv-player.js"></script>
<orv-player id="one" src="short.orv"></orv-player>
<orv-player id="two" src="missing.orv short.orv"></orv-player>
<script>
  window.events = [];
  for (const player of document.querySelectorAll('orv-player'))
    for (const type of ['play', 'pause', 'ended', 'error'])
      player.addEventListener(type, (e) => events.push(player.id + ' ' + type + (e.detail ? ': ' + e.detail.message : '')));
</script>
`);
  server = await serve(scratch, 0, {'Access-Control-Allow-Origin': '*'});
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

test('the package follows npm\'s conventions', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.exports['.'], './orv-player.js');
  for (const file of manifest.files) assert.ok(fs.existsSync(path.join(packageDir, file)), `${file} is not built`);
});

test('two players on one page play, pause by their own keys, go past a missing entry and end', async () => {
  const page = await browser.newPage();
  const errors = watch(page);
  const missing = [];
  page.on('response', (r) => r.status() === 404 && missing.push(new URL(r.url()).pathname));
  await page.goto(`${base}/index.html`);
  const events = () => page.evaluate(() => window.events);
  const wait = (event) => page.waitForFunction((e) => window.events.includes(e), {timeout: 30000}, event)
    .catch(async () => assert.fail(`no "${event}" in ${JSON.stringify(await events())}`));
  await wait('two error: missing.orv: could not be fetched: 404 Not Found');
  await page.$eval('#one', (p) => p.play());
  await wait('one play');
  await page.waitForFunction(() => document.getElementById('one').currentTime > 0.5, {timeout: 30000});
  await page.$eval('#two', (p) => p.play());
  await wait('two play');
  // Space works the player with the focus, and only that one.
  await page.focus('#two');
  await page.keyboard.press('Space');
  await wait('two pause');
  assert.equal(await page.$eval('#one', (p) => p.playing), true);
  assert.ok(!(await events()).includes('one pause'));
  // The first plays its only entry to the end; a seek of the second lands.
  await wait('one ended');
  await page.$eval('#two', (p) => p.seek(1.5));
  await page.waitForFunction(() => Math.abs(document.getElementById('two').currentTime - 1.5) < 0.1, {timeout: 30000});
  assert.deepEqual(missing, ['/missing.orv']);
  assert.deepEqual(errors.filter((e) => !e.includes('404 (Not Found)')), []);
  await page.close();
});

test('the player page in an <iframe> takes commands and tells its events by postMessage', async () => {
  const pages = await serve(site, 0);
  const page = await browser.newPage();
  try {
    const player = `http://127.0.0.1:${pages.address().port}/player.html?url=${encodeURIComponent(`${base}/short.orv`)}`;
    await page.goto(`${base}/index.html`);
    await page.evaluate((src) => {
      window.messages = [];
      window.addEventListener('message', (e) => window.messages.push(e.data.orv));
      const frame = document.body.appendChild(document.createElement('iframe'));
      frame.allow = 'autoplay';
      frame.src = src;
    }, player);
    const frame = await (await page.waitForSelector('iframe')).contentFrame();
    await frame.waitForFunction(() => window.orvweb?.loaded, {timeout: 30000});
    await page.evaluate(() => document.querySelector('iframe').contentWindow.postMessage({orv: 'play'}, '*'));
    await page.waitForFunction(() => window.messages.includes('play'), {timeout: 30000});
    await page.evaluate(() => document.querySelector('iframe').contentWindow.postMessage({orv: 'pause'}, '*'));
    await page.waitForFunction(() => window.messages.includes('pause'), {timeout: 30000});
    assert.equal(await frame.evaluate(() => window.orvweb.playing), false);
  } finally {
    await page.close();
    pages.close();
  }
});
