'use strict';
// The run: decode, write thumbnails and frame measures, detect in parallel
// workers (each on a contiguous run of frames), then map, track and write the
// stream in frame order under a temporary name, renamed once complete.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { decode, InputError } = require('./decode');
const { rgbToGray, clarity, globalShift, frameChange } = require('./measures');
const { mapFrame } = require('./mapping');
const { Tracker } = require('./tracker');

// Frames a worker gets at a time: a chunk holds this many per worker, which
// bounds the decoded frames held in memory (about 0.9 MB each at 640x480).
const FRAMES_PER_WORKER_RUN = 16;

// A frame that differs from the one before by at least this much (mean
// absolute difference of the 1/8-scale frames, 0..255) starts a new shot:
// its people and objects get new identities, and it is not a camera move.
const CUT_MIN_CHANGE = 25;

// A global shift of at least this many analysis pixels (per 640 px of width)
// between two analysed frames marks the frame as moved.
const GYRO_MIN_SHIFT_PER_640 = 16;

function writePgm(file, gray, width, height) {
  const head = Buffer.from(`P5\n${width} ${height}\n255\n`, 'latin1');
  fs.writeFileSync(file, Buffer.concat([head, Buffer.from(gray.buffer, gray.byteOffset, gray.byteLength)]));
}

// Returns whether the directory was made here.
function checkOutDir(outDir, force) {
  if (fs.existsSync(outDir)) {
    const st = fs.statSync(outDir);
    if (!st.isDirectory()) throw new InputError(`${outDir}: exists and is not a directory`);
    if (fs.readdirSync(outDir).length && !force) {
      throw new InputError(`${outDir}: exists and is not empty (use --force to write into it)`);
    }
    return false;
  }
  fs.mkdirSync(outDir, { recursive: true });
  return true;
}

// After a run into an existing frames/ (--force): the thumbnails an earlier
// run wrote by this tool's naming and the new stream does not name are
// removed; anything else there is left and listed.
const THUMB_NAME = /^\d{6,}\.pgm$/;

function tidyThumbs(thumbDir, frames) {
  const named = new Set(frames.map((f) => path.basename(f.thumbnail)));
  let removed = 0;
  const left = [];
  for (const e of fs.readdirSync(thumbDir, { withFileTypes: true })) {
    if (named.has(e.name)) continue;
    if (e.isFile() && THUMB_NAME.test(e.name)) {
      fs.unlinkSync(path.join(thumbDir, e.name));
      removed++;
    } else {
      left.push(e.name);
    }
  }
  return { removed, left: left.sort() };
}

function progress(opts, text) {
  if (opts.progress) process.stderr.write(`\r\x1b[K${text}`);
}

// The detector workers. They start with the first chunk (no more than it has
// frames), and each chunk of frames is split into one contiguous run per
// worker; the frames' pixels move to the workers without a copy.
class Pool {
  constructor(opts) {
    this.opts = opts;
    this.workers = null;
    this.failure = null;
  }

  start(n) {
    const file = path.join(__dirname, 'worker.js');
    this.workers = Array.from({ length: n }, () => {
      const w = new Worker(file, { workerData: { options: { multipose: this.opts.multipose || null } } });
      const st = { w, ready: null, waiting: new Map() };
      st.ready = new Promise((resolve) => { st.onReady = resolve; });
      const fail = (e) => {
        this.failure = this.failure || e;
        for (const cb of st.waiting.values()) cb.reject(this.failure);
        st.waiting.clear();
      };
      w.on('message', (m) => {
        if (m.type === 'ready') st.onReady();
        else if (m.type === 'frame') {
          const cb = st.waiting.get(m.index);
          st.waiting.delete(m.index);
          if (cb) cb.resolve(m.det);
        } else if (m.type === 'error') fail(new Error(m.message));
      });
      w.on('error', fail);
      w.on('exit', (code) => fail(new Error(`a detector worker stopped (exit ${code})`)));
      return st;
    });
  }

  // frames: [{index, width, height, rgb: Buffer}]; calls onDone(index, det).
  async run(frames, onDone) {
    if (!frames.length) return;
    if (!this.workers) this.start(Math.max(1, Math.min(this.opts.workers, frames.length)));
    const n = this.workers.length;
    const jobs = [];
    for (let k = 0; k < n; k++) {
      const run = frames.slice(Math.floor((frames.length * k) / n), Math.floor((frames.length * (k + 1)) / n));
      if (!run.length) continue;
      const st = this.workers[k];
      const msgs = run.map((f) => {
        const ab = f.rgb.buffer.byteLength === f.rgb.length && f.rgb.byteOffset === 0
          ? f.rgb.buffer : f.rgb.buffer.slice(f.rgb.byteOffset, f.rgb.byteOffset + f.rgb.length);
        return { index: f.index, width: f.width, height: f.height, rgb: ab };
      });
      for (const f of run) {
        jobs.push(new Promise((resolve, reject) => st.waiting.set(f.index, { resolve, reject }))
          .then((d) => onDone(f.index, d)));
      }
      if (this.failure) throw this.failure;
      st.w.postMessage({ type: 'run', frames: msgs }, msgs.map((m) => m.rgb));
    }
    await Promise.all(jobs);
  }

  async stop() {
    if (this.workers) await Promise.all(this.workers.map((st) => { st.w.removeAllListeners('exit'); return st.w.terminate(); }));
  }
}

// Returns {frames, fps, outFile}.
async function perceive(input, outDir, opts) {
  opts = { width: 640, workers: 1, fps: 0, maxFrames: 0, force: false, progress: false, ...opts };
  const madeOut = checkOutDir(outDir, opts.force);
  const thumbDir = path.join(outDir, 'frames');
  const madeThumbs = !fs.existsSync(thumbDir);
  fs.mkdirSync(thumbDir, { recursive: true });
  const pool = new Pool(opts);
  const chunkSize = Math.max(1, opts.workers) * FRAMES_PER_WORKER_RUN;
  let ok = false;
  // a failed run takes away what it made (never what was there before)
  const takeAway = () => {
    if (madeOut) fs.rmSync(outDir, { recursive: true, force: true });
    else if (madeThumbs) fs.rmSync(thumbDir, { recursive: true, force: true });
  };
  // Ctrl-C or a kill: the same, at once (the decoder and the detectors end
  // with the process), so the next run needs no --force.
  const onSignal = (sig) => {
    takeAway();
    const what = madeOut ? `removed ${outDir}` : (madeThumbs ? `removed ${thumbDir}` : 'no stream written');
    process.stderr.write(`${opts.progress ? '\n' : ''}kyvora-perceive: interrupted (${sig}); ${what}\n`);
    process.exit(128 + os.constants.signals[sig]);
  };
  const signals = ['SIGINT', 'SIGTERM', 'SIGHUP'];
  for (const sig of signals) process.once(sig, onSignal);
  try {
    const frames = [];
    const dets = [];
    let chunk = [];
    let prevGray = null;
    let done = 0;
    let t0 = null;
    // one chunk is detected while the next one is decoded
    let inflight = Promise.resolve();
    const detectChunk = async () => {
      const c = chunk;
      chunk = [];
      await inflight;
      if (t0 === null) t0 = process.hrtime.bigint();
      inflight = pool.run(c, (i, d) => {
        dets[i] = d;
        done++;
        const s = Number(process.hrtime.bigint() - t0) / 1e9;
        progress(opts, `kyvora-perceive: ${done} frames detected, ${(done / s).toFixed(1)} frames/s`);
      });
      inflight.catch(() => {}); // seen when awaited; not an unhandled rejection meanwhile
    };
    const info = await decode(input, opts, async ({ rgb, width, height, index, timeSec, source }) => {
      const gray = rgbToGray(rgb, width, height);
      const name = `${String(index).padStart(6, '0')}.pgm`;
      writePgm(path.join(thumbDir, name), gray, width, height);
      const same = prevGray && prevGray.length === gray.length;
      const change = same ? frameChange(prevGray, gray, width) : 0;
      const cut = !same || change >= CUT_MIN_CHANGE;
      const shift = same && !cut ? globalShift(prevGray, gray, width) : { px: 0 };
      prevGray = gray;
      frames.push({
        index, width, height, timeSec, source,
        thumbnail: `frames/${name}`,
        clarity: Math.round(clarity(gray, width) * 100) / 100,
        shiftPx: shift.px,
        cut,
      });
      chunk.push({ index, width, height, rgb });
      if (chunk.length >= chunkSize) await detectChunk();
    });
    await detectChunk();
    await inflight;
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    if (opts.progress) process.stderr.write('\n');

    const tracker = new Tracker();
    const lines = [];
    for (const f of frames) {
      const gray = readPgmGray(path.join(outDir, f.thumbnail), f.width, f.height);
      const m = mapFrame(dets[f.index], gray, f.width, f.height);
      const items = [
        ...m.person.map((p) => ({ box: p.bodyBox, kind: 'person' })),
        ...m.animal.map((a) => ({ box: a.bodyBox, kind: `animal:${a.objectCls}` })),
        ...m.other.map((o) => ({ box: o.box, kind: `other:${o.objectCls}` })),
      ];
      if (f.cut) tracker.cut();
      const ids = tracker.assign(items);
      let k = 0;
      const person = m.person.map((p) => clean({ personID: ids[k++], ...p }));
      const animal = m.animal.map((a) => clean({ objectID: ids[k++], ...a }));
      const other = m.other.map((o) => clean({ objectID: ids[k++], ...o }));
      const t = f.timeSec();
      const tSec = Number.isFinite(t) ? t : f.index / 30;
      const rec = {
        frameTimeMs: Math.round(tSec * 1000),
        currentFrameTime: Math.round(tSec * 1e9),
        clarity: f.clarity,
        isGyroMove: f.shiftPx >= (GYRO_MIN_SHIFT_PER_640 * f.width) / 640,
        thumbnail: f.thumbnail,
        object: {},
        scene: m.scene,
      };
      if (person.length) rec.object.person = person;
      if (animal.length) rec.object.animal = animal;
      if (other.length) rec.object.other = other;
      lines.push(JSON.stringify(rec));
    }
    const outFile = path.join(outDir, 'stream.jsonl');
    const tmp = path.join(outDir, `.stream.jsonl.${process.pid}.tmp`);
    fs.writeFileSync(tmp, lines.join('\n') + '\n');
    fs.renameSync(tmp, outFile);
    ok = true;
    const tidy = madeThumbs ? { removed: 0, left: [] } : tidyThumbs(thumbDir, frames);
    return { frames: frames.length, seconds, fps: frames.length / seconds, outFile, info, ...tidy };
  } finally {
    await pool.stop();
    for (const sig of signals) process.removeListener(sig, onSignal);
    if (!ok) takeAway();
  }
}

function readPgmGray(file, width, height) {
  const b = fs.readFileSync(file);
  return new Uint8Array(b.buffer, b.byteOffset + b.length - width * height, width * height);
}

// Drops the internal fields (leading underscore).
function clean(o) {
  const out = {};
  for (const [k, v] of Object.entries(o)) if (!k.startsWith('_')) out[k] = v;
  return out;
}

module.exports = { perceive, GYRO_MIN_SHIFT_PER_640, CUT_MIN_CHANGE };
