'use strict';
// Image measures on 8-bit grayscale frames (Uint8Array, row-major).

// BT.601 luma of an RGB24 frame.
function rgbToGray(rgb, width, height) {
  const n = width * height;
  const g = new Uint8Array(n);
  for (let i = 0, j = 0; i < n; i++, j += 3) {
    g[i] = (rgb[j] * 299 + rgb[j + 1] * 587 + rgb[j + 2] * 114 + 500) / 1000 | 0;
  }
  return g;
}

function meanLuma(gray) {
  let s = 0;
  for (let i = 0; i < gray.length; i++) s += gray[i];
  return gray.length ? s / gray.length : 0;
}

// Blur effect of a region (0 sharp .. 1 fully blurred): the share of the
// neighbour differences that survive a 9-tap box blur, compared along rows and
// columns, the worse direction counting (Crete et al., 2007). Returns 0 for a
// region too small or too flat to tell.
function blurEffect(gray, width, x0, y0, x1, y1) {
  x0 = Math.max(0, Math.floor(x0)); y0 = Math.max(0, Math.floor(y0));
  x1 = Math.min(width, Math.ceil(x1));
  const height = gray.length / width;
  y1 = Math.min(height, Math.ceil(y1));
  const w = x1 - x0, h = y1 - y0;
  if (w < 12 || h < 12) return 0;
  const R = 4; // 9-tap window
  let worst = 0;
  for (const horizontal of [true, false]) {
    const len = horizontal ? w : h, lines = horizontal ? h : w;
    const line = new Float64Array(len), blur = new Float64Array(len);
    let sF = 0, sV = 0;
    for (let l = 0; l < lines; l++) {
      for (let k = 0; k < len; k++) {
        line[k] = horizontal ? gray[(y0 + l) * width + x0 + k] : gray[(y0 + k) * width + x0 + l];
      }
      // box blur with edge clamping
      let acc = 0;
      for (let k = -R; k <= R; k++) acc += line[Math.min(len - 1, Math.max(0, k))];
      for (let k = 0; k < len; k++) {
        blur[k] = acc / (2 * R + 1);
        acc += line[Math.min(len - 1, k + R + 1)] - line[Math.max(0, k - R)];
      }
      for (let k = 1; k < len; k++) {
        const dF = Math.abs(line[k] - line[k - 1]);
        const dB = Math.abs(blur[k] - blur[k - 1]);
        sF += dF;
        sV += Math.max(0, dF - dB);
      }
    }
    if (sF < 1e-9) return 0;
    worst = Math.max(worst, (sF - sV) / sF);
  }
  return worst;
}

// Clarity on the record's 0..100 scale: 100 * (1 - blur effect). Sharp photos
// come out around 60..80, a visibly blurred region below 50.
function clarity(gray, width, box) {
  const height = gray.length / width;
  const [x0, y0, x1, y1] = box || [0, 0, width, height];
  const b = blurEffect(gray, width, x0, y0, x1, y1);
  return b === 0 ? 0 : 100 * (1 - b);
}

// Reduce a frame by an integer factor (mean of each block).
function downscale(gray, width, factor) {
  const height = gray.length / width;
  const w = Math.floor(width / factor), h = Math.floor(height / factor);
  const out = new Float32Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let s = 0;
      for (let dy = 0; dy < factor; dy++) {
        const row = (y * factor + dy) * width + x * factor;
        for (let dx = 0; dx < factor; dx++) s += gray[row + dx];
      }
      out[y * w + x] = s / (factor * factor);
    }
  }
  return { data: out, width: w, height: h };
}

// Global shift between two frames of the same size, in analysis pixels: the
// translation (searched on 1/8 scale within +-4 cells, i.e. +-32 px at 640
// wide) that minimises the mean absolute difference over the overlap.
// A static camera with moving people keeps a zero shift as long as the
// background dominates the picture.
function globalShift(prevGray, gray, width) {
  const F = 8, S = 4;
  const a = downscale(prevGray, width, F), b = downscale(gray, width, F);
  if (a.width !== b.width || a.height !== b.height || a.width <= 2 * S || a.height <= 2 * S) {
    return { dx: 0, dy: 0, px: 0 };
  }
  const w = a.width, h = a.height;
  let best = { dx: 0, dy: 0, cost: Infinity };
  const costAt = (dx, dy) => {
    let s = 0, n = 0;
    for (let y = S; y < h - S; y++) {
      for (let x = S; x < w - S; x++) {
        s += Math.abs(b.data[y * w + x] - a.data[(y - dy) * w + (x - dx)]);
        n++;
      }
    }
    return s / n;
  };
  const zero = costAt(0, 0);
  best = { dx: 0, dy: 0, cost: zero };
  for (let dy = -S; dy <= S; dy++) {
    for (let dx = -S; dx <= S; dx++) {
      if (!dx && !dy) continue;
      const c = costAt(dx, dy);
      // a shift must beat standing still clearly, ties keep the smaller shift
      if (c < best.cost - 1e-9 && c < zero * 0.9) best = { dx, dy, cost: c };
    }
  }
  return { dx: best.dx * F, dy: best.dy * F, px: Math.hypot(best.dx, best.dy) * F };
}

// Mean absolute difference of two frames of the same size on 1/8 scale
// (0..255): a few units between neighbouring frames of one shot, tens at a cut.
function frameChange(prevGray, gray, width) {
  const a = downscale(prevGray, width, 8), b = downscale(gray, width, 8);
  if (a.data.length !== b.data.length || !a.data.length) return 0;
  let s = 0;
  for (let i = 0; i < a.data.length; i++) s += Math.abs(a.data[i] - b.data[i]);
  return s / a.data.length;
}

// Eyelid gap ratio of one eye from the face mesh: the mean of three
// upper-to-lower lid distances divided by the corner-to-corner width.
const EYES = {
  right: { corners: [33, 133], lids: [[159, 145], [158, 153], [160, 144]] },
  left: { corners: [362, 263], lids: [[386, 374], [385, 380], [387, 373]] },
};

function eyeRatio(mesh, eye) {
  const e = EYES[eye];
  const d = (i, j) => Math.hypot(mesh[i][0] - mesh[j][0], mesh[i][1] - mesh[j][1]);
  const width = d(e.corners[0], e.corners[1]);
  if (!(width > 0)) return 0;
  let gap = 0;
  for (const [u, l] of e.lids) gap += d(u, l);
  return gap / e.lids.length / width;
}

// Both eyes: the smaller ratio. A blink closes both, and on a turned face the
// mesh tends to draw the far eye open when it is shut, never the other way.
function eyeGap(mesh) {
  if (!mesh || mesh.length < 468) return null;
  return Math.min(eyeRatio(mesh, 'left'), eyeRatio(mesh, 'right'));
}

module.exports = { rgbToGray, meanLuma, blurEffect, clarity, globalShift, frameChange, eyeGap, eyeRatio };
