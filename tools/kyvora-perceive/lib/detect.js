'use strict';
// The detectors: face box, mesh with iris, emotion, single-person body pose
// and the 80-class object detector, all from the models shipped inside the
// installed packages, on the WebAssembly backend. Nothing is downloaded: the
// fetch the detector library sees reads those model files and refuses any
// other URL.
const fs = require('fs');
const path = require('path');

const MODEL_SCHEME = 'kyvora-models:';

function humanPaths() {
  // The package exports only its main file: find the root from it.
  const root = path.dirname(path.dirname(require.resolve('@vladmandic/human')));
  return { root, dist: path.join(root, 'dist', 'human.node-wasm.js'), models: path.join(root, 'models') };
}

function wasmDir() {
  return path.dirname(require.resolve('@tensorflow/tfjs-backend-wasm')) + path.sep;
}

// A fetch that serves files below the given directories for URLs of the form
// kyvora-models:/<dir-key>/<file> and refuses everything else.
function makeModelFetch(dirs) {
  return async function modelFetch(url) {
    const u = String(url && url.url ? url.url : url);
    if (!u.startsWith(MODEL_SCHEME)) {
      throw new Error(`kyvora-perceive: refusing to fetch ${u} (only the installed model files are read)`);
    }
    const rest = u.slice(MODEL_SCHEME.length).replace(/^\/+/, '');
    const slash = rest.indexOf('/');
    const key = rest.slice(0, slash);
    const base = dirs[key];
    const file = path.normalize(rest.slice(slash + 1));
    if (!base || file.startsWith('..') || path.isAbsolute(file)) {
      throw new Error(`kyvora-perceive: refusing to fetch ${u}`);
    }
    const data = await fs.promises.readFile(path.join(base, file));
    const ab = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    return {
      ok: true,
      status: 200,
      statusText: 'OK',
      url: u,
      headers: { get: () => null },
      arrayBuffer: async () => ab,
      json: async () => JSON.parse(data.toString('utf8')),
      text: async () => data.toString('utf8'),
    };
  };
}

function humanConfig(opts) {
  const multipose = opts.multipose ? path.resolve(opts.multipose) : null;
  return {
    backend: 'wasm',
    wasmPath: wasmDir(),
    wasmPlatformFetch: false,
    modelBasePath: MODEL_SCHEME + '/',
    debug: false,
    async: false,
    warmup: 'none',
    cacheSensitivity: 0,
    cacheModels: false,
    validateModels: false,
    deallocate: false,
    filter: { enabled: false },
    gesture: { enabled: false },
    hand: { enabled: false },
    segmentation: { enabled: false },
    face: {
      enabled: true,
      detector: { modelPath: 'human/blazeface.json', rotation: true, maxDetected: 10, skipFrames: 0, skipTime: 0, minConfidence: 0.3, iouThreshold: 0.1, return: false },
      mesh: { enabled: true, modelPath: 'human/facemesh.json' },
      iris: { enabled: true, modelPath: 'human/iris.json' },
      emotion: { enabled: true, modelPath: 'human/emotion.json', skipFrames: 0, skipTime: 0, minConfidence: 0.0 },
      description: { enabled: false },
      antispoof: { enabled: false },
      liveness: { enabled: false },
      attention: { enabled: false },
    },
    body: {
      enabled: true,
      modelPath: multipose ? 'multipose/movenet-multipose.json' : 'human/movenet-lightning.json',
      maxDetected: multipose ? 6 : 1,
      minConfidence: 0,
      skipFrames: 0,
      skipTime: 0,
    },
    object: {
      enabled: true,
      modelPath: 'human/centernet.json',
      minConfidence: 0.2,
      iouThreshold: 0.4,
      maxDetected: 20,
      skipFrames: 0,
      skipTime: 0,
    },
  };
}

const round = (v, d = 2) => { const f = 10 ** d; return Math.round(v * f) / f; };

// One frame's detections as plain data (pixel coordinates of the given image).
function simplify(res) {
  const faces = (res.face || []).map((f) => {
    const emo = {};
    for (const e of f.emotion || []) emo[e.emotion] = e.score;
    const ang = (f.rotation && f.rotation.angle) || {};
    return {
      score: round(f.score || f.faceScore || 0, 3),
      box: f.box.map((v) => round(v)),
      mesh: (f.mesh || []).map((p) => [round(p[0]), round(p[1])]),
      angle: { roll: ang.roll || 0, yaw: ang.yaw || 0, pitch: ang.pitch || 0 },
      happy: emo.happy === undefined ? 0 : emo.happy,
      emotion: emo,
    };
  });
  const bodies = (res.body || []).map((b) => ({
    score: round(b.score || 0, 3),
    box: b.box.map((v) => round(v)),
    keypoints: (b.keypoints || []).map((k) => ({ part: k.part, x: round(k.position[0]), y: round(k.position[1]), score: round(k.score, 3) })),
  }));
  const objects = (res.object || []).map((o) => ({
    score: round(o.score, 3),
    cls: o.class,
    label: o.label,
    box: o.box.map((v) => round(v)),
  }));
  return { faces, bodies, objects };
}

// The pose model's key point smoothing keeps a point from the previous frame
// when the new one moved less than a few pixels, which makes a frame's result
// depend on the frames its worker saw before. It is switched off here, in the
// source of the pinned version (a missing pattern stops the run).
const SMOOTHING = /(function \w+\(e\)\{)(for\(let t=0;t<e\.length;t\+\+\)if\(e\[t\]&&\w+\.keypoints\[t\]\)\{let n=\[Math\.abs\(e\[t\]\.positionRaw)/g;

// The package does not export its node-wasm build by subpath: it is compiled
// from its path, with the smoothing switched off.
function loadHuman(file) {
  const Module = require('module');
  const src = fs.readFileSync(file, 'utf8');
  const hits = src.match(SMOOTHING) || [];
  if (hits.length !== 1) throw new Error(`kyvora-perceive: ${file}: the key point smoothing to switch off was found ${hits.length} times (expected once)`);
  const m = new Module(file, module);
  m.filename = file;
  m.paths = Module._nodeModulePaths(path.dirname(file));
  m._compile(src.replace(SMOOTHING, '$1return e;$2'), file);
  return m.exports;
}

class Detector {
  constructor(opts = {}) {
    this.opts = opts;
    this.human = null;
  }

  async init() {
    const hp = humanPaths();
    const dirs = { human: hp.models };
    if (this.opts.multipose) dirs.multipose = path.resolve(this.opts.multipose);
    globalThis.fetch = makeModelFetch(dirs);
    const H = loadHuman(hp.dist);
    this.tf = require('@tensorflow/tfjs-core');
    this.human = new H.Human(humanConfig(this.opts));
    await this.human.load();
    await this.human.tf.ready();
    if (this.human.tf.getBackend() !== 'wasm') throw new Error('kyvora-perceive: the wasm backend did not start');
  }

  // rgb: Uint8Array of width*height*3.
  async detect(rgb, width, height) {
    const tf = this.human.tf;
    const t = tf.tensor3d(rgb, [height, width, 3], 'int32');
    const input = tf.expandDims(t, 0);
    let res;
    try {
      res = await this.human.detect(input);
    } finally {
      tf.dispose([t, input]);
    }
    if (res.error) throw new Error(`kyvora-perceive: detection failed: ${res.error}`);
    return simplify(res);
  }
}

module.exports = { Detector, makeModelFetch, humanConfig, MODEL_SCHEME };
