'use strict';
// The tool on real photos from Debian packages: faces, poses, angles and their
// signs, animals, other objects, identities; every stream is checked by
// kyvora-replay.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const S = require('./support');

const OPEN = (p) => p.isOpenEye === true;
const kp = (p, i) => p.bodyKPoints[i];

let photos = null; // {dir, out, frames, names}

test.before(() => {
  const sk = S.skimagePhotos();
  const dir = S.tmpDir('photos');
  const out = path.join(S.tmpDir('photos-out'), 'out');
  const names = [];
  const add = (name, src, vf) => {
    if (vf) S.ffmpegCopy(src, path.join(dir, name), vf);
    else fs.copyFileSync(src, path.join(dir, name));
    names.push(name);
  };
  if (sk) {
    add('a1-astronaut.png', sk.astronaut);
    // rotate's positive angle turns the picture clockwise
    add('a2-astronaut-rot25.png', sk.astronaut, 'rotate=25*PI/180');
    add('c1-chelsea.png', sk.chelsea);
  }
  add('b1-basketball1.png', path.join(S.OPENCV, 'basketball1.png'));
  add('b2-basketball2.png', path.join(S.OPENCV, 'basketball2.png'));
  add('d1-person.jpg', path.join(S.DARKNET, 'person.jpg'));
  add('m1-messi.png', path.join(S.OPENCV, 'messi5.jpg'));
  add('m2-messi-mirror.png', path.join(S.OPENCV, 'messi5.jpg'), 'hflip');
  names.sort(); // the tool takes a folder's photos in name order
  S.perceiveOk([dir, out]);
  const frames = S.readStream(out);
  assert.equal(frames.length, names.length);
  photos = { dir, out, frames, names, sk };
});

const frame = (name) => photos.frames[photos.names.indexOf(name)];
const faced = (f) => (f.object.person || []).filter((p) => p.hasFace);

test('astronaut: one face with small angles and open eyes, a body confident down to the hips', (t) => {
  if (!photos.sk) return t.skip(S.SKIP_SKIMAGE);
  const f = frame('a1-astronaut.png');
  const persons = f.object.person;
  assert.equal(persons.length, 1);
  const p = persons[0];
  assert.equal(p.hasFace, true);
  assert.equal(p.hasBody, true);
  for (const a of ['pitch', 'yaw', 'roll']) assert.ok(Math.abs(p[a]) <= 15, `${a} ${p[a]}`);
  assert.ok(OPEN(p), `openEyeScore ${p.openEyeScore}`);
  // shoulders (2, 3) and hips (8, 9) confident; knees (10, 11) and ankles (12, 13) not
  for (const i of [2, 3, 8, 9]) assert.ok(kp(p, i)[2] >= 0.3, `point ${i} ${kp(p, i)}`);
  for (const i of [10, 11, 12, 13]) assert.ok(kp(p, i)[2] < 0.3, `point ${i} ${kp(p, i)}`);
  // the body box holds the face (the pose box alone starts at eye level)
  const [fb, bb] = [p.faceBox, p.bodyBox];
  assert.ok(bb[0] <= fb[0] && bb[1] <= fb[1] && bb[2] >= fb[2] && bb[3] >= fb[3], `${bb} holds ${fb}`);
  assert.ok(p.faceArea > 0 && p.faceArea < p.bodyArea && p.bodyArea < 1);
  assert.deepEqual(f.scene, [108]);
});

test('a copy turned 25 degrees clockwise gives a roll about 25 higher', (t) => {
  if (!photos.sk) return t.skip(S.SKIP_SKIMAGE);
  const a = faced(frame('a1-astronaut.png'))[0], b = faced(frame('a2-astronaut-rot25.png'))[0];
  assert.ok(Math.abs(b.roll - a.roll - 25) <= 6, `roll ${a.roll} -> ${b.roll}`);
  assert.ok(b.roll >= 19 && b.roll <= 31, `roll ${b.roll}`);
});

test('a mirrored copy flips the signs of yaw and roll', () => {
  const a = faced(frame('m1-messi.png')), b = faced(frame('m2-messi-mirror.png'));
  assert.equal(a.length, 1);
  assert.equal(b.length, 1);
  assert.ok(Math.abs(a[0].yaw) >= 8, `a clearly turned face (yaw ${a[0].yaw})`);
  assert.ok(Math.sign(a[0].yaw) === -Math.sign(b[0].yaw), `yaw ${a[0].yaw} vs ${b[0].yaw}`);
  assert.ok(Math.abs(a[0].yaw + b[0].yaw) <= 10, `yaw ${a[0].yaw} vs ${b[0].yaw}`);
  assert.ok(Math.sign(a[0].roll) === -Math.sign(b[0].roll), `roll ${a[0].roll} vs ${b[0].roll}`);
  // the face the turned head shows: the face box mirrors too
  const w = 640;
  assert.ok(Math.abs(a[0].faceBox[0] - (w - 1 - b[0].faceBox[2])) <= 15, `${a[0].faceBox} vs ${b[0].faceBox}`);
});

test('chelsea: one animal of the cat or dog class, no person', (t) => {
  if (!photos.sk) return t.skip(S.SKIP_SKIMAGE);
  const f = frame('c1-chelsea.png');
  assert.equal((f.object.person || []).length, 0);
  assert.equal(f.object.animal.length, 1);
  const a = f.object.animal[0];
  assert.ok([11, 12].includes(a.objectCls), `objectCls ${a.objectCls}`);
  assert.equal(a.hasBody, true);
  assert.equal(a.hasFace, false);
  assert.ok(f.scene.includes(a.objectCls));
});

test('person.jpg: a person, a dog, and the horse as another object', () => {
  const f = frame('d1-person.jpg');
  assert.equal(f.object.person.length, 1);
  assert.equal(f.object.person[0].hasBody, true);
  assert.equal(f.object.animal.length, 1);
  assert.equal(f.object.animal[0].objectCls, 12);
  const horse = (f.object.other || []).filter((o) => o.objectCls === 17); // the detector's class index of horse
  assert.equal(horse.length, 1);
  // the dog lies left of and below the person, the horse to the right
  const [p, d, h] = [f.object.person[0].bodyBox, f.object.animal[0].bodyBox, horse[0].box];
  assert.ok(d[0] < p[0] && h[0] > p[2] - 20);
  assert.deepEqual(f.scene, [108, 12]);
});

test('basketball: the player in front keeps one identity over two frames', () => {
  const [a, b] = [frame('b1-basketball1.png'), frame('b2-basketball2.png')];
  const front = (f) => f.object.person.filter((p) => p.hasFace && p.bodyKPoints);
  assert.equal(front(a).length, 1);
  assert.equal(front(b).length, 1);
  assert.equal(front(a)[0].personID, front(b)[0].personID);
  // the player behind, found only by the object detector: a person without key points
  const behind = a.object.person.filter((p) => !p.bodyKPoints);
  assert.equal(behind.length, 1);
  assert.equal(behind[0].hasBody, true);
  assert.notEqual(behind[0].personID, front(a)[0].personID);
  assert.ok(behind[0].bodyBox[0] > front(a)[0].bodyBox[2], 'it stands right of the front player');
});

test('every frame has a thumbnail on the grid of its boxes, and kyvora-replay reads the stream', () => {
  for (const f of photos.frames) {
    const pgm = fs.readFileSync(path.join(photos.out, f.thumbnail));
    const [magic, w, h, max] = pgm.toString('latin1', 0, 20).split(/\s+/);
    assert.equal(magic, 'P5');
    assert.equal(Number(w), 640);
    assert.equal(Number(max), 255);
    const boxes = [...(f.object.person || []).flatMap((p) => [p.bodyBox, p.faceBox].filter(Boolean)),
      ...(f.object.animal || []).map((a) => a.bodyBox), ...(f.object.other || []).map((o) => o.box)];
    for (const b of boxes) assert.ok(b[0] >= 0 && b[1] >= 0 && b[2] < Number(w) && b[3] < Number(h), `${b} in ${w}x${h}`);
  }
  const r = S.replayJson(path.join(photos.out, 'stream.jsonl'));
  assert.equal(r.summary.frames, photos.frames.length);
  assert.equal(r.summary.failedCalls, 0);
});
