// <orv-player> as a site uses it: the npm package's tarball (npm pack of
// build-web/package) installed into a scratch site, two elements on one
// page driven by their methods and keys, and the events they send; and a
// hidden one driven by a page's script, as the player page drives its own.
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
  fs.copyFileSync(assemble('subs.orv', moduleText({name: 'Subs', positions: 16, subsongs: [8]})),
                  path.join(scratch, 'subs.orv'));
  // A player hidden behind controls of the page's own, driven by its script.
  fs.writeFileSync(path.join(scratch, 'driven.html'), `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="module" src="node_modules/kelvra-orv-player/orv-player.js"></script>
<orv-player id="player" src="subs.orv" hidden></orv-player>
<script>
  window.seen = [];
  const player = document.getElementById('player');
  for (const type of ['ready', 'loadstart', 'load', 'playlistchange', 'error', 'play'])
    player.addEventListener(type, (e) => seen.push(type === 'load' ? {load: e.detail.index, name: e.detail.name,
        subsongs: e.detail.info.subsongs, bytes: e.detail.bytes.length} : type === 'error' ? e.detail.message : type));
  player.addEventListener('timeupdate', (e) => (window.last = e.detail));
</script>
`);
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

test('a page drives a hidden player: playlist, skips both ways, subsong, mutes and the events', async () => {
  const page = await browser.newPage();
  const errors = watch(page);
  await page.goto(`${base}/driven.html`);
  const seen = () => page.evaluate(() => window.seen);
  const until = (what, ...args) => page.waitForFunction(what, {timeout: 30000}, ...args)
    .catch(async () => assert.fail(`not met: ${what} after ${JSON.stringify(await seen())}`));
  const loaded = (n) => until((n) => window.seen.filter((e) => e.load !== undefined).length >= n, n);
  const size = (name) => fs.statSync(path.join(work, 'modules', name)).size;
  await loaded(1);
  assert.deepEqual((await seen()).find((e) => e.load !== undefined),
                   {load: 0, name: 'subs.orv', subsongs: 2, bytes: size('subs.orv')});
  // A missing entry in the way: next() goes past it, previous() too.
  assert.equal(await page.$eval('#player', (p) => p.add(['missing.orv', 'short.orv'])), 1);
  await page.$eval('#player', (p) => p.next());
  await loaded(2);
  const after = await page.$eval('#player', (p) => ({current: p.current, entries: p.entries, name: p.info.name}));
  assert.deepEqual(after, {current: 2, name: 'Short', entries: [
    {name: 'subs.orv', url: `${base}/subs.orv`},
    {name: 'missing.orv', url: `${base}/missing.orv`, failed: 'could not be fetched: 404 Not Found'},
    {name: 'short.orv', url: `${base}/short.orv`}]});
  assert.ok((await seen()).includes('missing.orv: could not be fetched: 404 Not Found'));
  await page.$eval('#player', (p) => p.previous());
  await loaded(3);
  assert.equal(await page.$eval('#player', (p) => p.current), 0);
  // Subsong 1 from its start, with channel 0 muted: the state says both.
  await page.$eval('#player', (p) => p.play());
  await until(() => window.last?.seconds > 0.2);
  await page.$eval('#player', (p) => {
    p.subsong = 1;
    p.mute(0, true);
  });
  await until(() => window.last.subsong === 1 && (window.last.channels[0] & 256) && window.last.seconds < 2);
  assert.deepEqual(await page.$eval('#player', (p) => [...p.muted]), [0]);
  // (The next entry, which follows when this one ends, starts unmuted anyway.)
  await page.$eval('#player', (p) => p.unmuteAll());
  await until(() => window.last.subsong === 1 && !(window.last.channels[0] & 256));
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
