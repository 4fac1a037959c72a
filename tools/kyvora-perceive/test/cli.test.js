'use strict';
// Command line: bad input stops with a message and exit 2, and leaves no
// stream behind; --help and --version.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const S = require('./support');

const tmp = S.tmpDir('cli');
const emptyDir = path.join(tmp, 'empty');
fs.mkdirSync(emptyDir);
const textFile = path.join(tmp, 'notes.txt');
fs.writeFileSync(textFile, 'not a video\n');
const busyOut = path.join(tmp, 'busy');
fs.mkdirSync(busyOut);
fs.writeFileSync(path.join(busyOut, 'keep.txt'), 'mine');
const ffmpeg = (args) => require('child_process').spawnSync('ffmpeg', ['-nostdin', '-v', 'error', ...args]);
// a video stream with a size and no frame in it
const noFrames = path.join(tmp, 'empty.avi');
ffmpeg(['-f', 'lavfi', '-i', 'color=c=black:s=64x48:r=5', '-frames:v', '0', '-c:v', 'mpeg4', noFrames]);
const noVideo = path.join(tmp, 'audio.wav');
ffmpeg(['-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', '0.2', noVideo]);

const cases = [
  { name: 'missing input', args: [path.join(tmp, 'nope.mp4'), 'OUT'], msg: /cannot read/ },
  { name: 'a text file', args: [textFile, 'OUT'], msg: /not a readable video or image/ },
  { name: 'audio only', args: [noVideo, 'OUT'], msg: /not a readable video or image/ },
  { name: 'a video without frames', args: [noFrames, 'OUT'], msg: /the video has no frames/ },
  { name: 'an empty folder', args: [emptyDir, 'OUT'], msg: /no photos/ },
  { name: 'an output folder in use', args: [path.join(S.OPENCV, 'vtest.avi'), busyOut], msg: /not empty.*--force/ },
  { name: 'an unknown option', args: ['a', 'b', '--fast'], msg: /unknown option --fast/ },
  { name: 'a bad worker count', args: ['a', 'b', '--workers', '0'], msg: /--workers: bad value/ },
  { name: 'a bad fps', args: ['a', 'b', '--fps', 'x'], msg: /--fps: bad value/ },
  { name: 'one operand', args: ['a'], msg: /needs INPUT and OUTDIR/ },
];

for (const c of cases) {
  test(`exit 2 on ${c.name}`, () => {
    const out = path.join(tmp, `out-${c.name.replace(/\W+/g, '-')}`);
    const args = c.args.map((a) => (a === 'OUT' ? out : a));
    const r = S.perceiveCli(args);
    assert.equal(r.status, 2, r.stderr);
    assert.match(r.stderr, c.msg);
    assert.match(r.stderr, /^kyvora-perceive: /);
    const target = args[1] && fs.existsSync(args[1]) && fs.statSync(args[1]).isDirectory() ? args[1] : out;
    assert.equal(fs.existsSync(path.join(target, 'stream.jsonl')), false, 'no stream written');
    if (target === out) assert.equal(fs.existsSync(out), false, 'a failed run leaves no output folder');
  });
}

test('the folder in use is left as it was', () => {
  assert.deepEqual(fs.readdirSync(busyOut), ['keep.txt']);
  assert.equal(fs.readFileSync(path.join(busyOut, 'keep.txt'), 'utf8'), 'mine');
});

test('--help and --version', () => {
  const h = S.perceiveCli(['--help']);
  assert.equal(h.status, 0);
  for (const o of ['--fps', '--max-frames', '--workers', '--width', '--multipose', '--force']) assert.ok(h.stdout.includes(o), o);
  const v = S.perceiveCli(['--version']);
  assert.equal(v.status, 0);
  const header = fs.readFileSync(path.join(S.REPO, 'include', 'kyvora', 'kyvora.h'), 'utf8');
  const n = (k) => header.match(new RegExp(`#define KYVORA_VERSION_${k} (\\d+)`))[1];
  const ver = `${n('MAJOR')}.${n('MINOR')}.${n('PATCH')}`;
  assert.equal(v.stdout, `kyvora-perceive ${ver}\nlibrary VERSION v${ver}\n`);
});

// Interrupted once thumbnails exist: exit 128+signal, and only what the run
// made is gone (the next run needs no --force).
async function interrupt(args, sig, target) {
  const { spawn } = require('child_process');
  const child = spawn(process.execPath, [S.BIN, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const frames = path.join(target, 'frames');
  for (let i = 0; i < 600; i++) {
    if (fs.existsSync(frames) && fs.readdirSync(frames).length >= 2) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(fs.readdirSync(frames).length >= 2, `no thumbnails written before the interrupt: ${stderr}`);
  child.kill(sig);
  return { ...(await exited), stderr };
}

const video = path.join(S.OPENCV, 'vtest.avi');
for (const [sig, code] of [['SIGINT', 130], ['SIGTERM', 143]]) {
  test(`${sig} takes away a new output folder`, async () => {
    const out = path.join(tmp, `interrupted-${sig}`);
    const r = await interrupt([video, out, '--max-frames', '400'], sig, out);
    assert.equal(r.code, code, r.stderr);
    assert.match(r.stderr, new RegExp(`kyvora-perceive: interrupted \\(${sig}\\); removed `));
    assert.equal(fs.existsSync(out), false);
  });
}

test('SIGINT with --force leaves the files that were there before', async () => {
  const out = path.join(tmp, 'interrupted-force');
  fs.mkdirSync(out);
  fs.writeFileSync(path.join(out, 'keep.txt'), 'mine');
  const r = await interrupt([video, out, '--max-frames', '400', '--force'], 'SIGINT', out);
  assert.equal(r.code, 130, r.stderr);
  assert.deepEqual(fs.readdirSync(out), ['keep.txt']);
});
