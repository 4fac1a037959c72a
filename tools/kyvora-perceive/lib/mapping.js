'use strict';
// From one frame's detections to the stream record's objects (persons,
// animals, other objects), before identities are given.
const { clarity, eyeGap } = require('./measures');
const { SCENE_IDS, ANIMAL_LABELS } = require('./labels');

// Cut-offs, documented in the README's perceive section.
const OPEN_EYE_MIN_GAP = 0.3; // eyelid gap / eye width at or above: open (README)
const SMILE_MIN_HAPPY = 0.5; // emotion "happy" at or above: smiling
const MIN_PERSON_SCORE = 0.3; // object-detector persons kept without a pose
const MIN_OBJECT_SCORE = 0.3; // animals and other objects
// The single-person pose model always returns a body; it counts when it is
// confident, or fairly confident and backed by a face or a person detection.
const BODY_SURE = 0.5;
const BODY_BACKED = 0.2;
const MAX = { person: 10, animal: 10, other: 11 };

const deg = (rad) => Math.round((rad * 180) / Math.PI);
const r2 = (v) => Math.round(v * 100) / 100;

// [x, y, w, h] -> integer [x1, y1, x2, y2] inside the frame.
function toBox(b, width, height) {
  const x1 = Math.max(0, Math.min(width - 1, Math.floor(b[0])));
  const y1 = Math.max(0, Math.min(height - 1, Math.floor(b[1])));
  const x2 = Math.max(x1, Math.min(width - 1, Math.ceil(b[0] + b[2])));
  const y2 = Math.max(y1, Math.min(height - 1, Math.ceil(b[1] + b[3])));
  return [x1, y1, x2, y2];
}

const area = (b) => Math.max(0, b[2] - b[0]) * Math.max(0, b[3] - b[1]);
function interArea(a, b) {
  const w = Math.min(a[2], b[2]) - Math.max(a[0], b[0]);
  const h = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
  return w > 0 && h > 0 ? w * h : 0;
}
function iou(a, b) {
  const i = interArea(a, b);
  const u = area(a) + area(b) - i;
  return u > 0 ? i / u : 0;
}
const union = (a, b) => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];

// The record's 14 body key points from the 17 COCO points.
const ONE_TO_ONE = [
  [2, 'leftShoulder'], [3, 'rightShoulder'], [4, 'leftElbow'], [5, 'rightElbow'],
  [6, 'leftWrist'], [7, 'rightWrist'], [8, 'leftHip'], [9, 'rightHip'],
  [10, 'leftKnee'], [11, 'rightKnee'], [12, 'leftAnkle'], [13, 'rightAnkle'],
];
const KP_MIN = 0.2; // a COCO point below this is "missing" for the head fallback

function recordKeyPoints(kps) {
  const by = {};
  for (const k of kps) by[k.part] = k;
  const pt = (k) => [r2(k.x), r2(k.y), r2(k.score)];
  const out = new Array(14);
  // head: the nose, or the mean of the eyes and ears that were seen
  const nose = by.nose;
  if (nose && nose.score >= KP_MIN) {
    out[0] = pt(nose);
  } else {
    const seen = ['leftEye', 'rightEye', 'leftEar', 'rightEar'].map((p) => by[p]).filter((k) => k && k.score >= KP_MIN);
    if (seen.length) {
      const m = (f) => seen.reduce((s, k) => s + f(k), 0) / seen.length;
      out[0] = [r2(m((k) => k.x)), r2(m((k) => k.y)), r2(Math.max(...seen.map((k) => k.score)))];
    } else {
      out[0] = nose ? pt(nose) : [0, 0, 0];
    }
  }
  // neck: the shoulders' midpoint with the lower of their confidences
  const ls = by.leftShoulder, rs = by.rightShoulder;
  out[1] = ls && rs ? [r2((ls.x + rs.x) / 2), r2((ls.y + rs.y) / 2), r2(Math.min(ls.score, rs.score))] : [0, 0, 0];
  for (const [i, part] of ONE_TO_ONE) out[i] = by[part] ? pt(by[part]) : [0, 0, 0];
  return out;
}

// Face fields of a person record.
function faceFields(face, gray, width, height) {
  const box = toBox(face.box, width, height);
  const gap = eyeGap(face.mesh);
  const fr = width * height;
  return {
    box,
    fields: {
      hasFace: true,
      isOpenEye: gap !== null && gap >= OPEN_EYE_MIN_GAP,
      openEyeScore: gap === null ? 0 : r2(gap),
      isSmile: face.happy >= SMILE_MIN_HAPPY,
      smileScore: r2(face.happy),
      faceClarity: r2(clarity(gray, width, box)),
      faceArea: Math.round((area(box) / fr) * 1e5) / 1e5,
      // degrees; roll positive = clockwise in the picture, yaw positive = the
      // face turned towards the picture's right, pitch positive = chin up
      // (README, "kyvora-perceive")
      pitch: -deg(face.angle.pitch),
      yaw: deg(face.angle.yaw),
      roll: deg(face.angle.roll),
      faceBox: box,
    },
  };
}

// Joins faces to bodies: a face belongs to the body whose box (extended
// upwards by the face's height, since the pose box starts at eye level)
// holds most of it; each body takes at most one face.
function joinFaces(faceBoxes, bodyBoxes) {
  const pairs = [];
  faceBoxes.forEach((f, fi) => {
    const fh = f[3] - f[1];
    bodyBoxes.forEach((b, bi) => {
      const ext = [b[0], b[1] - fh, b[2], b[3]];
      const share = interArea(f, ext) / Math.max(1, area(f));
      if (share >= 0.5) pairs.push({ fi, bi, share });
    });
  });
  pairs.sort((a, b) => b.share - a.share || a.bi - b.bi || a.fi - b.fi);
  const faceOf = new Map(), usedF = new Set();
  for (const p of pairs) {
    if (faceOf.has(p.bi) || usedF.has(p.fi)) continue;
    faceOf.set(p.bi, p.fi);
    usedF.add(p.fi);
  }
  return faceOf;
}

// det: {faces, bodies, objects} of detect.js; gray: the analysis frame.
// Returns {person, animal, other, scene} without identities.
function mapFrame(det, gray, width, height) {
  const fr = width * height;
  const faces = det.faces.map((f) => faceFields(f, gray, width, height));
  const persons = [];

  const personDets = det.objects.filter((o) => o.label === 'person' && o.score >= MIN_PERSON_SCORE)
    .map((o) => ({ o, box: toBox(o.box, width, height) }));
  const sameBody = (a, b) => iou(a, b) >= 0.3 || interArea(a, b) >= 0.7 * Math.min(area(a), area(b));

  // bodies from the pose model
  const allBodyBoxes = det.bodies.map((b) => toBox(b.box, width, height));
  const allFaceOf = joinFaces(faces.map((f) => f.box), allBodyBoxes);
  const bodies = [];
  det.bodies.forEach((b, bi) => {
    const backed = allFaceOf.has(bi) || personDets.some((d) => sameBody(d.box, allBodyBoxes[bi]));
    if (b.score >= BODY_SURE || (b.score >= BODY_BACKED && backed)) bodies.push(b);
  });
  const bodyBoxes = bodies.map((b) => toBox(b.box, width, height));
  const faceOfBody = joinFaces(faces.map((f) => f.box), bodyBoxes);
  const usedFaces = new Set(faceOfBody.values());
  const usedDets = new Set();
  bodies.forEach((b, bi) => {
    let box = bodyBoxes[bi];
    const p = { hasBody: true, hasFace: false };
    if (faceOfBody.has(bi)) {
      const f = faces[faceOfBody.get(bi)];
      Object.assign(p, f.fields);
      box = union(box, f.box);
    }
    // the detector's box of the same person reaches the head and the feet
    let best = -1, bestIou = 0;
    personDets.forEach((d, di) => {
      const o = iou(d.box, bodyBoxes[bi]);
      if (!usedDets.has(di) && sameBody(d.box, bodyBoxes[bi]) && o >= bestIou) { best = di; bestIou = o; }
    });
    if (best >= 0) { usedDets.add(best); box = union(box, personDets[best].box); }
    p.bodyBox = box;
    p.bodyArea = Math.round((area(box) / fr) * 1e5) / 1e5;
    p.bodyKPoints = recordKeyPoints(b.keypoints);
    p._score = b.score;
    persons.push(p);
  });

  // persons that only the object detector saw (no key points), unless they
  // are one already found by the pose model
  const extra = [];
  for (const d of personDets) {
    const dup = persons.some((p) => sameBody(p.bodyBox, d.box));
    if (!dup && !extra.some((e) => iou(e.box, d.box) >= 0.5)) extra.push(d);
  }
  const extraFace = joinFaces(faces.map((f, i) => (usedFaces.has(i) ? [0, 0, 0, 0] : f.box)), extra.map((e) => e.box));
  extra.forEach((e, ei) => {
    let box = e.box;
    const p = { hasBody: true, hasFace: false };
    if (extraFace.has(ei)) {
      const f = faces[extraFace.get(ei)];
      usedFaces.add(extraFace.get(ei));
      Object.assign(p, f.fields);
      box = union(box, f.box);
    }
    p.bodyBox = box;
    p.bodyArea = Math.round((area(box) / fr) * 1e5) / 1e5;
    p._score = e.o.score;
    persons.push(p);
  });

  // faces without a body: the face box stands in for the body box, so the
  // person is placed where it is seen
  faces.forEach((f, i) => {
    if (usedFaces.has(i)) return;
    const p = { hasBody: false, ...f.fields, bodyBox: f.box, bodyArea: f.fields.faceArea, _score: det.faces[i].score };
    persons.push(p);
  });

  // largest first, at most the record's room
  persons.sort((a, b) => area(b.bodyBox) - area(a.bodyBox) || a.bodyBox[0] - b.bodyBox[0]);
  persons.length = Math.min(persons.length, MAX.person);

  const animal = [];
  const other = [];
  const sorted = det.objects.slice().sort((a, b) => b.score - a.score || a.box[0] - b.box[0]);
  for (const o of sorted) {
    if (o.label === 'person' || o.score < MIN_OBJECT_SCORE) continue;
    const box = toBox(o.box, width, height);
    if (ANIMAL_LABELS[o.label]) {
      if (animal.length < MAX.animal) {
        animal.push({ objectCls: SCENE_IDS[ANIMAL_LABELS[o.label]], hasBody: true, hasFace: false, bodyBox: box, _label: o.label });
      }
    } else if (other.length < MAX.other) {
      other.push({ objectCls: o.cls, box, _label: o.label });
    }
  }

  const scene = [];
  if (persons.length) scene.push(SCENE_IDS.people);
  for (const l of Object.keys(ANIMAL_LABELS)) {
    if (animal.some((a) => a._label === l)) scene.push(SCENE_IDS[ANIMAL_LABELS[l]]);
  }
  return { person: persons, animal, other, scene };
}

module.exports = {
  mapFrame, recordKeyPoints, joinFaces, toBox, iou,
  OPEN_EYE_MIN_GAP, SMILE_MIN_HAPPY, MIN_PERSON_SCORE, MIN_OBJECT_SCORE, BODY_SURE, BODY_BACKED,
};
