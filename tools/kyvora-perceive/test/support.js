'use strict';
// Shared by the tests: where the real footage and the built tools are, and a
// runner for the command line tool.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const TOOL_DIR = path.resolve(__dirname, '..');
const REPO = path.resolve(TOOL_DIR, '..', '..');
const BUILD = process.env.KYVORA_BUILD_DIR || path.join(REPO, 'build');
const BIN = path.join(TOOL_DIR, 'bin', 'kyvora-perceive.js');
const REPLAY = process.env.KYVORA_REPLAY || path.join(BUILD, 'bin', 'kyvora-replay');
const OPENCV = '/usr/share/doc/opencv-doc/examples/data';
const DARKNET = '/usr/share/darknet/data';

// python3-skimage's astronaut.png and chelsea.png, taken from the package's
// .deb into BUILD/perceive-data (the setup does the same); null when the
// package cannot be downloaded.
function skimagePhotos() {
  const dir = path.join(BUILD, 'perceive-data');
  const want = ['astronaut.png', 'chelsea.png'].map((n) => path.join(dir, n));
  if (want.every((f) => fs.existsSync(f))) return { astronaut: want[0], chelsea: want[1] };
  const deb = path.join(dir, 'deb');
  fs.mkdirSync(deb, { recursive: true });
  const dl = spawnSync('apt-get', ['download', 'python3-skimage'], { cwd: deb, encoding: 'utf8' });
  const file = fs.readdirSync(deb).find((n) => n.startsWith('python3-skimage_') && n.endsWith('.deb'));
  if (dl.status !== 0 || !file) return null;
  const x = fs.mkdtempSync(path.join(os.tmpdir(), 'skimage-'));
  try {
    if (spawnSync('dpkg-deb', ['-x', path.join(deb, file), x]).status !== 0) return null;
    for (const f of want) fs.copyFileSync(path.join(x, 'usr/lib/python3/dist-packages/skimage/data', path.basename(f)), f);
  } finally {
    fs.rmSync(x, { recursive: true, force: true });
  }
  return { astronaut: want[0], chelsea: want[1] };
}

const SKIP_SKIMAGE = 'python3-skimage could not be downloaded (apt-get download python3-skimage failed): no astronaut/chelsea photos';

function tmpDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kyvora-perceive-test-${tag}-`));
}

function perceiveCli(args, env = {}) {
  return spawnSync(process.execPath, [BIN, ...args], {
    encoding: 'utf8',
    env: { ...process.env, ...env },
    maxBuffer: 64 * 1024 * 1024,
  });
}

// Runs the tool; fails the test with its stderr when it does not succeed.
function perceiveOk(args, env) {
  const r = perceiveCli(args, env);
  if (r.status !== 0) throw new Error(`kyvora-perceive ${args.join(' ')} exited ${r.status}:\n${r.stderr}`);
  return r;
}

function readStream(dir) {
  return fs.readFileSync(path.join(dir, 'stream.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
}

// kyvora-replay on a stream; its --json output parsed.
function replayJson(streamFile, extra = []) {
  if (!fs.existsSync(REPLAY)) throw new Error(`${REPLAY} not built (build the project first)`);
  const out = path.join(path.dirname(streamFile), 'replay.json');
  const r = spawnSync(REPLAY, [streamFile, '--json', out, ...extra], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`kyvora-replay exited ${r.status}:\n${r.stderr}`);
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// A photo copy through an ffmpeg filter (rotation, mirror ...).
function ffmpegCopy(src, dst, vf) {
  const r = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-i', src, '-vf', vf, dst], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`ffmpeg ${vf}: ${r.stderr}`);
}

module.exports = {
  TOOL_DIR, REPO, BUILD, BIN, REPLAY, OPENCV, DARKNET, SKIP_SKIMAGE,
  skimagePhotos, tmpDir, perceiveCli, perceiveOk, readStream, replayJson, ffmpegCopy,
};
