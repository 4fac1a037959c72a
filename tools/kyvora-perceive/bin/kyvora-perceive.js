#!/usr/bin/env node
'use strict';
const fs = require('fs');
const path = require('path');
const { perceive } = require('../lib/perceive');
const { InputError } = require('../lib/decode');

const TOOL = 'kyvora-perceive';

const HELP = `Usage: ${TOOL} INPUT OUTDIR [options]

Turns a video, or a folder of photos (sorted by name), into a kyvora-replay
frame stream: OUTDIR/stream.jsonl and one 8-bit PGM thumbnail per frame in
OUTDIR/frames/, at the analysis size in which every box and key point is given.

Options:
  --fps F            analyse F frames per second of the video (default: every frame)
  --max-frames N     stop after N frames
  --workers N        parallel detector workers, about 300 MB each (default 1)
  --width W          analysis width in pixels (default 640; height by aspect)
  --multipose DIR    use the multi-person pose model from DIR (movenet-multipose.json)
  --force            write into an OUTDIR that is not empty; thumbnails of an
                     earlier run there (frames/NNNNNN.pgm) that the new stream
                     does not name are removed, other files are left and listed
  --version          print the version
  --help             this text

Examples:
  ${TOOL} clip.mp4 out/ --fps 5 --workers 4
  build/bin/kyvora-replay out/stream.jsonl --report out/report.html
  ${TOOL} holiday-photos/ out2/

Bad input (unreadable or non-video input, an empty folder, a video without
frames, a non-empty OUTDIR without --force) stops with a message and exit 2.
A run that fails or is interrupted (Ctrl-C, a kill) removes what it made: a
new OUTDIR, or a new OUTDIR/frames; files that were there before stay.`;

function versionLine() {
  const header = path.join(__dirname, '..', '..', '..', 'include', 'kyvora', 'kyvora.h');
  let v = 'unknown';
  try {
    const h = fs.readFileSync(header, 'utf8');
    const n = (k) => (h.match(new RegExp(`#define\\s+KYVORA_VERSION_${k}\\s+(\\d+)`)) || [])[1];
    if (n('MAJOR')) v = `${n('MAJOR')}.${n('MINOR')}.${n('PATCH')}`;
  } catch (e) { /* not in the source tree */ }
  return `${TOOL} ${v}\nlibrary VERSION v${v}`;
}

function usage(msg) {
  process.stderr.write(`${TOOL}: ${msg}\nRun with --help for more information.\n`);
  process.exit(2);
}

function parseArgs(argv) {
  const opts = { width: 640, workers: 1, fps: 0, maxFrames: 0, force: false, multipose: null };
  const pos = [];
  const num = (name, v, { int = true, min = 1 } = {}) => {
    if (v === undefined) usage(`${name} needs a value`);
    const x = Number(v);
    if (!Number.isFinite(x) || (int && !Number.isInteger(x)) || x < min) usage(`${name}: bad value '${v}'`);
    return x;
  };
  for (let i = 0; i < argv.length; i++) {
    let a = argv[i], val;
    const eq = a.indexOf('=');
    if (a.startsWith('--') && eq > 0) { val = a.slice(eq + 1); a = a.slice(0, eq); }
    const next = () => (val !== undefined ? val : argv[++i]);
    switch (a) {
      case '--help': case '-h': process.stdout.write(HELP + '\n'); process.exit(0); break;
      case '--version': process.stdout.write(versionLine() + '\n'); process.exit(0); break;
      case '--fps': opts.fps = num(a, next(), { int: false, min: 0.001 }); break;
      case '--max-frames': opts.maxFrames = num(a, next()); break;
      case '--workers': opts.workers = num(a, next()); if (opts.workers > 64) usage('--workers: at most 64'); break;
      case '--width': opts.width = num(a, next(), { min: 64 }); if (opts.width > 4096) usage('--width: at most 4096'); break;
      case '--multipose': opts.multipose = next(); if (!opts.multipose) usage('--multipose needs a directory'); break;
      case '--force': opts.force = true; break;
      default:
        if (a.startsWith('-') && a !== '-') usage(`unknown option ${a}`);
        pos.push(a);
    }
  }
  if (pos.length !== 2) usage('needs INPUT and OUTDIR');
  if (opts.multipose && !fs.existsSync(path.join(opts.multipose, 'movenet-multipose.json'))) {
    usage(`--multipose: ${opts.multipose}/movenet-multipose.json not found`);
  }
  return { input: pos[0], outDir: pos[1], opts };
}

async function main() {
  const { input, outDir, opts } = parseArgs(process.argv.slice(2));
  opts.progress = process.stderr.isTTY;
  try {
    const r = await perceive(input, outDir, opts);
    process.stderr.write(`${TOOL}: ${r.frames} frames -> ${r.outFile} (detection ${r.fps.toFixed(2)} frames/s with ${Math.min(opts.workers, r.frames)} worker(s))\n`);
    const frameDir = path.join(outDir, 'frames');
    if (r.removed) process.stderr.write(`${TOOL}: removed ${r.removed} thumbnail(s) of an earlier run from ${frameDir}\n`);
    if (r.left.length) {
      process.stderr.write(`${TOOL}: left ${r.left.length} other entr${r.left.length === 1 ? 'y' : 'ies'} in ${frameDir}: ${r.left.join(', ')}\n`);
    }
  } catch (e) {
    if (opts.progress) process.stderr.write('\n');
    if (e instanceof InputError) {
      process.stderr.write(`${TOOL}: ${e.message}\n`);
      process.exit(2);
    }
    process.stderr.write(`${TOOL}: ${e && e.stack ? e.stack : e}\n`);
    process.exit(1);
  }
}

main();
