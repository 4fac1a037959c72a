'use strict';
// The tool on real clips: decoder times, the same output whatever the worker
// count, nothing fetched from the network, and a blink in Megamind.avi (used
// in place from the opencv-doc package).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const S = require('./support');

const VTEST = path.join(S.OPENCV, 'vtest.avi');
const MEGAMIND = path.join(S.OPENCV, 'Megamind.avi');

test('one and four workers write the same stream and thumbnails; nothing is fetched', () => {
  const base = S.tmpDir('det');
  const one = path.join(base, 'one'), four = path.join(base, 'four');
  // every way to the network fails in this run (preloaded into the workers too)
  S.perceiveOk([VTEST, one, '--max-frames', '6', '--workers', '1'],
    { NODE_OPTIONS: `--require ${path.join(__dirname, 'no-network.js')}` });
  S.perceiveOk([VTEST, four, '--max-frames', '6', '--workers', '4']);
  const a = fs.readFileSync(path.join(one, 'stream.jsonl'));
  assert.ok(a.equals(fs.readFileSync(path.join(four, 'stream.jsonl'))), 'streams differ');
  const frames = S.readStream(one);
  assert.equal(frames.length, 6);
  for (const f of frames) {
    assert.ok(fs.readFileSync(path.join(one, f.thumbnail)).equals(fs.readFileSync(path.join(four, f.thumbnail))), f.thumbnail);
  }
  // pedestrians: several persons, each with its own identity
  const ids = frames.map((f) => (f.object.person || []).map((p) => p.personID));
  assert.ok(ids.every((l) => l.length >= 2 && new Set(l).size === l.length), JSON.stringify(ids));
  assert.ok(ids[5].filter((id) => ids[0].includes(id)).length >= 2, 'people keep their identities over 6 frames');
});

test('frame times come from the decoder; --fps resamples; --force rewrites', () => {
  const base = S.tmpDir('fps');
  const out = path.join(base, 'out');
  S.perceiveOk([VTEST, out, '--max-frames', '3', '--fps', '2', '--width', '320']);
  let frames = S.readStream(out);
  assert.deepEqual(frames.map((f) => f.frameTimeMs), [0, 500, 1000]);
  assert.deepEqual(frames.map((f) => f.currentFrameTime), [0, 500e6, 1000e6]);
  const pgm = fs.readFileSync(path.join(out, frames[0].thumbnail)).toString('latin1', 0, 12);
  assert.match(pgm, /^P5\s+320 240\s/);
  // vtest.avi runs at 10 frames/s
  const r = S.perceiveCli([VTEST, out, '--max-frames', '2']);
  assert.equal(r.status, 2);
  // the earlier run's third thumbnail goes; files of others in frames/ stay
  fs.writeFileSync(path.join(out, 'frames', 'notes.txt'), 'mine\n');
  fs.writeFileSync(path.join(out, 'frames', 'keep.pgm'), 'mine\n');
  const forced = S.perceiveOk([VTEST, out, '--max-frames', '2', '--force']);
  frames = S.readStream(out);
  assert.deepEqual(frames.map((f) => f.frameTimeMs), [0, 100]);
  assert.deepEqual(fs.readdirSync(path.join(out, 'frames')).sort(), ['000000.pgm', '000001.pgm', 'keep.pgm', 'notes.txt']);
  assert.match(forced.stderr, /removed 1 thumbnail\(s\) of an earlier run from .*frames/);
  assert.match(forced.stderr, /left 2 other entries in .*frames: keep\.pgm, notes\.txt/);
  for (const f of frames) assert.equal(f.isGyroMove, false, 'a camera on a tripod');
});

// Frames 28 to 33 of the clip (0-based, as decoded) show the woman with her
// eyes shut, checked by eye; 27 and 34 are half closed; 1 to 25 are open.
const SHUT = [28, 29, 30, 31, 32, 33];

test('Megamind: shut eyes come out closed, and kyvora-replay keeps none of those frames', () => {
  const out = path.join(S.tmpDir('megamind'), 'out');
  S.perceiveOk([MEGAMIND, out, '--max-frames', '36']);
  const frames = S.readStream(out);
  assert.equal(frames.length, 36);
  const face = (i) => (frames[i].object.person || []).find((p) => p.hasFace);
  for (const i of SHUT) assert.equal(face(i).isOpenEye, false, `frame ${i} eye gap ${face(i).openEyeScore}`);
  for (let i = 1; i <= 25; i++) assert.equal(face(i).isOpenEye, true, `frame ${i} eye gap ${face(i).openEyeScore}`);
  const r = S.replayJson(path.join(out, 'stream.jsonl'));
  const kept = r.frames.filter((f) => f.keeper).map((f) => f.index);
  assert.ok(kept.length > 0, 'some open-eyed frames are kept');
  for (let i = 27; i <= 34; i++) assert.ok(!kept.includes(i), `frame ${i} kept (keepers ${kept})`);
});

test('--multipose gives key points to several people', (t) => {
  const dir = process.env.KYVORA_MULTIPOSE_DIR;
  if (!dir || !fs.existsSync(path.join(dir, 'movenet-multipose.json'))) {
    return t.skip('KYVORA_MULTIPOSE_DIR not set to a folder from tools/kyvora-perceive/get-multipose.sh');
  }
  const out = path.join(S.tmpDir('multipose'), 'out');
  S.perceiveOk([VTEST, out, '--max-frames', '1', '--multipose', dir]);
  const [f] = S.readStream(out);
  assert.ok(f.object.person.filter((p) => p.bodyKPoints).length >= 2, JSON.stringify(f.object.person));
});
