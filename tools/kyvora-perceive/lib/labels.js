'use strict';
// The library's scene label ids this front end writes (a test checks each one
// against KY_SCENE_LABELS in include/kyvora/kyvora.h).
const SCENE_IDS = Object.freeze({ people: 108, cat: 11, dog: 12 });

// Detector classes that become animals, with the label whose id they carry.
const ANIMAL_LABELS = Object.freeze({ cat: 'cat', dog: 'dog' });

// Parses the KY_SCENE_LABELS X-macro of a header text into {label: id}.
function parseSceneLabels(headerText) {
  const m = headerText.match(/#define\s+KY_SCENE_LABELS\(X\)((?:[^\n]*\\\n)*[^\n]*)/);
  if (!m) throw new Error('KY_SCENE_LABELS not found');
  const out = {};
  for (const e of m[1].matchAll(/X\(\s*(\d+)\s*,\s*"([^"]+)"\s*\)/g)) out[e[2]] = Number(e[1]);
  return out;
}

module.exports = { SCENE_IDS, ANIMAL_LABELS, parseSceneLabels };
