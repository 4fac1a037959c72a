'use strict';
// The run: decode, write thumbnails and frame measures, detect in parallel
// workers (each on a contiguous run of frames), then map, track and write the
// stream in frame order under a temporary name, renamed once complete.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { decode, InputError } = require('./decode');
const { rgbToGray, clarity, globalShift } = require('./measures');
const { mapFrame } = require('./mapping');
const { Tracker } = require('./tracker');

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

function progress(opts, text) {
  if (opts.progress) process.stderr.write(`\r\x1b[K${text}`);
}

function runWorkers(spool, frames, opts, onFrame) {
  const n = Math.max(1, Math.min(opts.workers, frames.length));
  const runs = [];
  for (let w = 0; w < n; w++) {
    const a = Math.floor((frames.length * w) / n), b = Math.floor((frames.length * (w + 1)) / n);
    runs.push(frames.slice(a, b));
  }
  const workerFile = path.join(__dirname, 'worker.js');
  return Promise.all(runs.map((run) => new Promise((resolve, reject) => {
    const w = new Worker(workerFile, {
      workerData: { spool, frames: run, options: { multipose: opts.multipose || null } },
    });
    let settled = false;
    w.on('message', (m) => {
      if (m.type === 'frame') onFrame(m.index, m.det);
      else if (m.type === 'done') { settled = true; w.terminate(); resolve(); }
      else if (m.type === 'error') { settled = true; w.terminate(); reject(new Error(m.message)); }
    });
    w.on('error', (e) => { if (!settled) { settled = true; reject(e); } });
    w.on('exit', (code) => { if (!settled) { settled = true; reject(new Error(`a worker stopped (exit ${code})`)); } });
  })));
}

// Returns {frames, fps, outFile}.
async function perceive(input, outDir, opts) {
  opts = { width: 640, workers: 1, fps: 0, maxFrames: 0, force: false, progress: false, ...opts };
  const madeOut = checkOutDir(outDir, opts.force);
  const thumbDir = path.join(outDir, 'frames');
  const madeThumbs = !fs.existsSync(thumbDir);
  fs.mkdirSync(thumbDir, { recursive: true });
  const spool = fs.mkdtempSync(path.join(os.tmpdir(), 'kyvora-perceive-'));
  let ok = false;
  try {
    const frames = [];
    let prevGray = null;
    const info = await decode(input, opts, ({ rgb, width, height, index, timeSec, source }) => {
      const gray = rgbToGray(rgb, width, height);
      const name = `${String(index).padStart(6, '0')}.pgm`;
      writePgm(path.join(thumbDir, name), gray, width, height);
      fs.writeFileSync(path.join(spool, `${index}.rgb`), rgb);
      const shift = prevGray && prevGray.length === gray.length ? globalShift(prevGray, gray, width) : { px: 0 };
      prevGray = gray;
      frames.push({
        index, width, height, timeSec, source,
        thumbnail: `frames/${name}`,
        clarity: Math.round(clarity(gray, width) * 100) / 100,
        shiftPx: shift.px,
      });
      progress(opts, `kyvora-perceive: decoded ${frames.length} frames`);
    });

    const dets = new Array(frames.length);
    let done = 0;
    const t0 = process.hrtime.bigint();
    await runWorkers(spool, frames.map((f) => ({ index: f.index, width: f.width, height: f.height })), opts, (i, d) => {
      dets[i] = d;
      done++;
      const s = Number(process.hrtime.bigint() - t0) / 1e9;
      progress(opts, `kyvora-perceive: detected ${done}/${frames.length} frames, ${(done / s).toFixed(1)} frames/s`);
    });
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
    return { frames: frames.length, seconds, fps: frames.length / seconds, outFile, info };
  } finally {
    fs.rmSync(spool, { recursive: true, force: true });
    // a failed run takes away what it made (never what was there before)
    if (!ok && madeOut) fs.rmSync(outDir, { recursive: true, force: true });
    else if (!ok && madeThumbs) fs.rmSync(thumbDir, { recursive: true, force: true });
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

module.exports = { perceive, GYRO_MIN_SHIFT_PER_640 };
