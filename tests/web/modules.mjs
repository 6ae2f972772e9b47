// Modules for the browser tests, written as module text and assembled by
// orvasm into the scratch folder.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {env, work} from './pages.mjs';

// A module text: notes on channels 0 and 1 of every position, `rows` rows
// of `speed` ticks each; subsongs start at the positions given.
export function moduleText({name, positions = 2, rows = 16, speed = 3, channels = 4, subsongs = [], instrument = 'Lead'}) {
  const row = (r) => String(r).padStart(2, '0');
  const lines = ['format ORV 1', `name "${name}"`, `channels ${channels}`, `track-length ${rows}`];
  if (subsongs.length) lines.push(`subsongs ${subsongs.join(' ')}`);
  lines.push('positions');
  const tracks = Array.from({length: channels}, (_, c) => (c < 2 ? `00${c + 1}+00` : '000+00')).join(' ');
  for (let p = 0; p < positions; ++p) lines.push(`  ${String(p).padStart(3, '0')}  ${tracks}`);
  lines.push('end', 'track 000');
  for (let r = 0; r < rows; ++r) lines.push(`  ${row(r)} --- 00 000 000`);
  lines.push('end', 'track 001');
  const f = `F${speed.toString(16).toUpperCase().padStart(2, '0')}`;
  for (let r = 0; r < rows; ++r) lines.push(`  ${row(r)} ${r % 4 ? '--- 00' : 'C-3 01'} ${r ? '000' : f} 000`);
  lines.push('end', 'track 002');
  for (let r = 0; r < rows; ++r) lines.push(`  ${row(r)} ${r % 2 ? '--- 00' : 'E-2 01'} 000 000`);
  lines.push('end', `instrument 01 "${instrument}"`, '  volume 64', '  wave-length 3', '  envelope 1 64 4 48 20 4 32',
             '  plist-speed 1', '  00 C-1 - 2 000 000', 'end');
  return lines.join('\n') + '\n';
}

export function assemble(name, text) {
  const dir = path.join(work, 'modules');
  fs.mkdirSync(dir, {recursive: true});
  const file = path.join(dir, name);
  fs.writeFileSync(`${file}.txt`, text);
  const run = spawnSync(env.ORVASM, [`${file}.txt`, file]);
  assert.equal(run.status, 0, `orvasm failed: ${run.stderr}`);
  return file;
}
