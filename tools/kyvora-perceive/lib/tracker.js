'use strict';
// Gives each person, animal and other object an identity that stays the same
// across frames: greedy matching, in frame order, of the new boxes against
// the tracks of the same kind (and class) seen in the last few frames, by
// box overlap or, failing that, by a centre that moved less than half the
// box's size.
const { iou } = require('./mapping');

const MAX_AGE = 10; // frames a track survives unseen
const MIN_IOU = 0.3;

const centre = (b) => [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];

function affinity(a, b) {
  const o = iou(a, b);
  if (o >= MIN_IOU) return 1 + o;
  const [ax, ay] = centre(a), [bx, by] = centre(b);
  const size = Math.max(a[2] - a[0], a[3] - a[1], b[2] - b[0], b[3] - b[1], 1);
  const d = Math.hypot(ax - bx, ay - by) / size;
  return d < 0.5 ? 1 - d : 0;
}

class Tracker {
  constructor() {
    this.tracks = []; // {id, kind, box, last}
    this.nextId = { person: 1, thing: 1 };
    this.frame = -1;
  }

  // A new shot: nothing seen before it continues (identities go on counting).
  cut() {
    this.tracks = [];
  }

  // items: [{box, kind}]; kind groups what may match ("person", "animal:11",
  // "other:56"); returns one id per item. Persons and things count their ids
  // separately (personID and objectID).
  assign(items) {
    this.frame++;
    const f = this.frame;
    this.tracks = this.tracks.filter((t) => f - t.last <= MAX_AGE);
    const pairs = [];
    items.forEach((it, i) => {
      this.tracks.forEach((t, j) => {
        if (t.kind !== it.kind) return;
        const a = affinity(t.box, it.box);
        if (a > 0) pairs.push({ i, j, a });
      });
    });
    pairs.sort((p, q) => q.a - p.a || p.i - q.i || p.j - q.j);
    const ids = new Array(items.length).fill(0);
    const usedT = new Set();
    for (const p of pairs) {
      if (ids[p.i] || usedT.has(p.j)) continue;
      ids[p.i] = this.tracks[p.j].id;
      usedT.add(p.j);
      this.tracks[p.j].box = items[p.i].box;
      this.tracks[p.j].last = f;
    }
    items.forEach((it, i) => {
      if (ids[i]) return;
      const pool = it.kind === 'person' ? 'person' : 'thing';
      ids[i] = this.nextId[pool]++;
      this.tracks.push({ id: ids[i], kind: it.kind, box: it.box, last: f });
    });
    return ids;
  }
}

module.exports = { Tracker };
