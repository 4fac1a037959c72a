'use strict';
// The parts that need no detector: key point mapping, face-to-body joining,
// the tracker, the measures, EXIF times, the label ids, the model fetch.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { recordKeyPoints, joinFaces, toBox } = require('../lib/mapping');
const { Tracker } = require('../lib/tracker');
const { clarity, globalShift, eyeGap, frameChange } = require('../lib/measures');
const { CUT_MIN_CHANGE } = require('../lib/perceive');
const { parseTiffTime, analysisSize } = require('../lib/decode');
const { SCENE_IDS, parseSceneLabels } = require('../lib/labels');
const { makeModelFetch } = require('../lib/detect');
const { REPO } = require('./support');

const COCO = ['nose', 'leftEye', 'rightEye', 'leftEar', 'rightEar', 'leftShoulder', 'rightShoulder',
  'leftElbow', 'rightElbow', 'leftWrist', 'rightWrist', 'leftHip', 'rightHip', 'leftKnee',
  'rightKnee', 'leftAnkle', 'rightAnkle'];
const kps = (over = {}) => COCO.map((part, i) => ({ part, x: 10 * i, y: 100 + i, score: 0.9, ...(over[part] || {}) }));

test('the 14 record key points from the 17 COCO points', () => {
  const out = recordKeyPoints(kps({ leftShoulder: { x: 40, y: 200, score: 0.8 }, rightShoulder: { x: 60, y: 210, score: 0.6 } }));
  assert.equal(out.length, 14);
  assert.deepEqual(out[0], [0, 100, 0.9]); // head = nose
  assert.deepEqual(out[1], [50, 205, 0.6]); // neck = shoulders' midpoint, the lower confidence
  // the rest one to one, in the record's order
  const order = ['leftShoulder', 'rightShoulder', 'leftElbow', 'rightElbow', 'leftWrist', 'rightWrist',
    'leftHip', 'rightHip', 'leftKnee', 'rightKnee', 'leftAnkle', 'rightAnkle'];
  const src = kps({ leftShoulder: { x: 40, y: 200, score: 0.8 }, rightShoulder: { x: 60, y: 210, score: 0.6 } });
  order.forEach((part, i) => {
    const k = src.find((p) => p.part === part);
    assert.deepEqual(out[i + 2], [k.x, k.y, k.score], part);
  });
});

test('head falls back to the seen eyes and ears when the nose is missing', () => {
  const cases = [
    { over: { nose: { score: 0.05 } }, head: [(10 + 20 + 30 + 40) / 4, (101 + 102 + 103 + 104) / 4, 0.9] },
    { over: { nose: { score: 0.05 }, leftEar: { score: 0.1 }, rightEar: { score: 0.1, x: 0 } }, head: [15, 101.5, 0.9] },
  ];
  for (const c of cases) assert.deepEqual(recordKeyPoints(kps(c.over))[0], c.head);
  // nothing seen: the weak nose is kept as it is
  const none = { nose: { score: 0.1 }, leftEye: { score: 0 }, rightEye: { score: 0 }, leftEar: { score: 0 }, rightEar: { score: 0 } };
  assert.deepEqual(recordKeyPoints(kps(none))[0], [0, 100, 0.1]);
});

test('a point the model did not return stays zero', () => {
  const out = recordKeyPoints(kps().filter((k) => k.part !== 'leftAnkle' && k.part !== 'rightShoulder'));
  assert.deepEqual(out[12], [0, 0, 0]);
  assert.deepEqual(out[1], [0, 0, 0]); // no neck without both shoulders
});

test('faces join the body whose box, extended upwards, holds them; one face per body', () => {
  const bodies = [[100, 100, 200, 400], [300, 120, 400, 400]];
  const faces = [[320, 60, 370, 110], [120, 50, 180, 110], [500, 50, 540, 90]];
  const j = joinFaces(faces, bodies);
  assert.equal(j.get(0), 1);
  assert.equal(j.get(1), 0);
  assert.equal([...j.values()].includes(2), false);
  // two faces in one body: the one inside more wins, the other stays alone
  const k = joinFaces([[110, 100, 150, 140], [180, 60, 240, 120]], [[100, 100, 200, 400]]);
  assert.deepEqual([...k.entries()], [[0, 0]]);
});

test('boxes become integer corners inside the frame', () => {
  assert.deepEqual(toBox([-3.5, 10.2, 50, 20], 640, 480), [0, 10, 47, 31]);
  assert.deepEqual(toBox([600, 470, 100, 100], 640, 480), [600, 470, 639, 479]);
});

test('the tracker keeps identities through motion, gaps and class changes', () => {
  const t = new Tracker();
  const a = t.assign([{ box: [100, 100, 200, 300], kind: 'person' }, { box: [400, 100, 500, 300], kind: 'person' },
    { box: [10, 10, 60, 60], kind: 'animal:11' }]);
  assert.deepEqual(a, [1, 2, 1]);
  // order swapped, both moved a little: same identities
  const b = t.assign([{ box: [410, 105, 510, 305], kind: 'person' }, { box: [110, 100, 210, 300], kind: 'person' }]);
  assert.deepEqual(b, [2, 1]);
  // unseen for a few frames, then back
  for (let i = 0; i < 5; i++) t.assign([]);
  const c = t.assign([{ box: [115, 100, 215, 300], kind: 'person' }, { box: [12, 12, 62, 62], kind: 'animal:12' }]);
  assert.equal(c[0], 1);
  assert.equal(c[1], 2, 'another class is another object');
  // a new person far away gets a new identity
  assert.deepEqual(t.assign([{ box: [600, 0, 630, 40], kind: 'person' }]), [3]);
  // after a cut the same place holds someone new
  t.cut();
  assert.deepEqual(t.assign([{ box: [600, 0, 630, 40], kind: 'person' }]), [4]);
});

function texture(w, h, seed = 1) {
  const g = new Uint8Array(w * h);
  let s = seed;
  for (let i = 0; i < g.length; i++) { s = (s * 1103515245 + 12345) >>> 0; g[i] = (s >>> 24) & 0xff; }
  // smooth a little so shifts are measurable at 1/8 scale
  const o = new Uint8Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const bx = Math.floor(x / 16), by = Math.floor(y / 16);
      o[y * w + x] = (g[by * w + bx] + (x % 16) * 4) & 0xff;
    }
  }
  return o;
}

function boxBlur(g, w, r) {
  const h = g.length / w, o = new Uint8Array(g.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let s = 0, n = 0;
      for (let dy = -r; dy <= r; dy++) {
        for (let dx = -r; dx <= r; dx++) {
          const xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < w && yy < h) { s += g[yy * w + xx]; n++; }
        }
      }
      o[y * w + x] = Math.round(s / n);
    }
  }
  return o;
}

test('clarity drops as the picture blurs, on the 0..100 scale', () => {
  const w = 160, h = 120;
  const sharp = texture(w, h);
  const values = [0, 1, 2, 4].map((r) => (r ? clarity(boxBlur(sharp, w, r), w) : clarity(sharp, w)));
  for (let i = 1; i < values.length; i++) assert.ok(values[i] < values[i - 1], `clarity ${values}`);
  assert.ok(values[0] <= 100 && values[values.length - 1] > 0);
  assert.equal(clarity(new Uint8Array(w * h).fill(90), w), 0, 'a flat picture has no measurable clarity');
});

test('global shift finds a camera pan and ignores a still frame', () => {
  const w = 320, h = 240;
  const a = texture(w, h, 7);
  const b = new Uint8Array(w * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) b[y * w + x] = a[y * w + Math.max(0, x - 16)];
  const s = globalShift(a, b, w);
  assert.equal(s.dx, 16);
  assert.equal(s.dy, 0);
  assert.equal(globalShift(a, a, w).px, 0);
});

test('frame change: small within a shot, large at a cut', () => {
  const w = 320, h = 240;
  const a = texture(w, h, 7), b = texture(w, h, 8);
  const c = new Uint8Array(a.length);
  for (let i = 0; i < a.length; i++) c[i] = Math.min(255, a[i] + 3);
  assert.ok(frameChange(a, c, w) < 4, 'a slight exposure change');
  assert.ok(frameChange(a, b, w) >= CUT_MIN_CHANGE, 'another picture');
  assert.equal(frameChange(a, a, w), 0);
});

test('eye gap ratio from the mesh lid and corner points', () => {
  const mesh = Array.from({ length: 478 }, () => [0, 0]);
  const eye = (corners, lids, gap) => {
    mesh[corners[0]] = [0, 0]; mesh[corners[1]] = [40, 0];
    for (const [u, l] of lids) { mesh[u] = [20, -gap / 2]; mesh[l] = [20, gap / 2]; }
  };
  eye([33, 133], [[159, 145], [158, 153], [160, 144]], 12);
  eye([362, 263], [[386, 374], [385, 380], [387, 373]], 4);
  assert.ok(Math.abs(eyeGap(mesh) - 4 / 40) < 1e-9);
  assert.equal(eyeGap([]), null);
});

test('EXIF DateTimeOriginal in both byte orders', () => {
  const tiff = (le) => {
    const b = Buffer.alloc(200);
    const w16 = (o, v) => (le ? b.writeUInt16LE(v, o) : b.writeUInt16BE(v, o));
    const w32 = (o, v) => (le ? b.writeUInt32LE(v, o) : b.writeUInt32BE(v, o));
    b.write(le ? 'II' : 'MM', 0, 'latin1'); w16(2, 42); w32(4, 8);
    w16(8, 1); w16(10, 0x8769); w16(12, 4); w32(14, 1); w32(18, 26); w32(22, 0); // IFD0 -> Exif IFD at 26
    w16(26, 1); w16(28, 0x9003); w16(30, 2); w32(32, 20); w32(36, 60); // DateTimeOriginal at 60
    b.write('2024:05:06 07:08:09\0', 60, 'latin1');
    return b;
  };
  const want = Date.UTC(2024, 4, 6, 7, 8, 9) / 1000;
  assert.equal(parseTiffTime(tiff(true)), want);
  assert.equal(parseTiffTime(tiff(false)), want);
  assert.equal(parseTiffTime(Buffer.from('II*\0')), null);
});

test('analysis size keeps the aspect ratio with even sides', () => {
  assert.deepEqual(analysisSize({ width: 720, height: 528 }, 640), { width: 640, height: 470 });
  assert.deepEqual(analysisSize({ width: 512, height: 512 }, 640), { width: 640, height: 640 });
  assert.deepEqual(analysisSize({ width: 1920, height: 1080 }, 321), { width: 322, height: 182 });
});

test('scene label ids match KY_SCENE_LABELS in the public header', () => {
  const header = fs.readFileSync(path.join(REPO, 'include', 'kyvora', 'kyvora.h'), 'utf8');
  const table = parseSceneLabels(header);
  assert.ok(Object.keys(table).length > 20, 'the X-macro parsed');
  for (const [label, id] of Object.entries(SCENE_IDS)) assert.equal(table[label], id, label);
});

test('the model fetch serves only the installed model files', async () => {
  const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'models-'));
  fs.writeFileSync(path.join(dir, 'm.json'), '{"a":1}');
  const f = makeModelFetch({ human: dir });
  assert.deepEqual(await (await f('kyvora-models:human/m.json')).json(), { a: 1 });
  for (const url of ['https://example.invalid/m.json', 'file:///etc/passwd', 'kyvora-models:human/../x',
    'kyvora-models:other/m.json']) {
    await assert.rejects(f(url), /refusing/, url);
  }
});

test('mapFrame: which detections become persons, animals and other objects', () => {
  const { mapFrame } = require('../lib/mapping');
  const W = 640, H = 480;
  const gray = new Uint8Array(W * H).fill(100);
  const face = (x, y, s) => ({ score: 1, box: [x, y, s, s], mesh: [], angle: { roll: 0, yaw: 0, pitch: 0 }, happy: 0.7 });
  const body = (score, box) => ({ score, box, keypoints: kps() });
  const obj = (label, cls, score, box) => ({ label, cls, score, box });
  const det = {
    faces: [face(120, 40, 40), face(500, 300, 30)],
    bodies: [body(0.25, [100, 70, 80, 300]), body(0.4, [300, 100, 60, 200])],
    objects: [
      obj('person', 0, 0.8, [95, 30, 90, 345]), // the first body's person
      obj('person', 0, 0.35, [420, 50, 50, 150]), // seen only by the detector
      obj('person', 0, 0.25, [10, 10, 30, 60]), // too unsure
      obj('cat', 15, 0.5, [200, 380, 80, 60]),
      obj('dog', 16, 0.2, [0, 400, 50, 50]), // too unsure
      obj('horse', 17, 0.6, [520, 20, 100, 100]),
    ],
  };
  const m = mapFrame(det, gray, W, H);
  // body 1 (0.25) is backed by its face and a person detection; body 2 (0.4)
  // by nothing: dropped
  const withKp = m.person.filter((p) => p.bodyKPoints);
  assert.equal(withKp.length, 1);
  const p = withKp[0];
  assert.equal(p.hasFace, true);
  assert.deepEqual(p.faceBox, [120, 40, 160, 80]);
  assert.deepEqual(p.bodyBox, [95, 30, 185, 375], 'widened to the face and the detector box');
  assert.equal(p.isSmile, true);
  assert.equal(p.isOpenEye, false, 'no mesh, no open eyes');
  const detOnly = m.person.filter((q) => !q.bodyKPoints && q.hasBody);
  assert.deepEqual(detOnly.map((q) => q.bodyBox), [[420, 50, 470, 200]]);
  const faceOnly = m.person.filter((q) => !q.hasBody);
  assert.equal(faceOnly.length, 1);
  assert.deepEqual(faceOnly[0].bodyBox, faceOnly[0].faceBox, 'a face alone is placed by its face box');
  assert.ok(faceOnly[0].bodyArea > 0);
  assert.deepEqual(m.person.map((q) => q.bodyBox[0]), [95, 420, 500], 'largest first');
  assert.deepEqual(m.animal.map((a) => [a.objectCls, a.hasFace]), [[SCENE_IDS.cat, false]]);
  assert.deepEqual(m.other.map((o) => o.objectCls), [17]);
  assert.deepEqual(m.scene, [SCENE_IDS.people, SCENE_IDS.cat]);
});
