// What every browser test file needs: the web build, Debian's Chromium
// driven by puppeteer-core, the native programs named by the environment
// (tests/web/CMakeLists.txt), and a scratch folder removed at the end.
// Importing it exits with 77 (skipped), saying why, when a part is missing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const source = path.resolve(here, '../..');
export const env = process.env;
export const site = env.KELVRA_WEB_SITE || path.join(source, 'build-web/site');
const chromium = env.CHROMIUM || '/usr/bin/chromium';

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(77);
}
if (!fs.existsSync(path.join(site, 'kelvra.wasm')))
  skip(`no web build in ${site} (scripts/web.sh build)`);
if (!fs.existsSync(chromium)) skip(`no Chromium at ${chromium} (apt-get install chromium)`);
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  skip('puppeteer-core is not installed (npm ci in tests/web)');
}
for (const name of ['KELVRA_PROGRAM', 'KELVRA_PICTURE_DUMP', 'KELVRA_DECODE_FRAMES', 'ORVPLAY', 'ORVASM'])
  if (!env[name] || !fs.existsSync(env[name])) skip(`${name} does not name a built program`);
export const {serve} = await import(path.join(source, 'web/serve.mjs'));

export const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvra-web-'));
process.on('exit', () => fs.rmSync(work, {recursive: true, force: true}));

export async function launch(extraEnv = {}, extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-quic', `--user-data-dir=${profile}`,
                // The tab must not be throttled while nobody looks at it.
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push(...extraArgs);
  // puppeteer mutes the browser unless told otherwise.
  return puppeteer.launch({executablePath: chromium, headless: true, args, ignoreDefaultArgs: ['--mute-audio'],
                           env: {...env, ...extraEnv},
                           protocolTimeout: 600000});
}

// Console errors and uncaught page errors of a page, as they come.
export function watch(page) {
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => errors.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => errors.push(`request: ${r.url()} ${r.failure()?.errorText}`));
  return errors;
}
