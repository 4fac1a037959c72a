'use strict';
// One worker: loads the detectors once, then detects on a contiguous run of
// spooled frames and posts each frame's detections back in order.
const fs = require('fs');
const path = require('path');
const { parentPort, workerData } = require('worker_threads');
const { Detector } = require('./detect');

(async () => {
  const { spool, frames, options } = workerData;
  const det = new Detector(options);
  await det.init();
  parentPort.postMessage({ type: 'ready' });
  for (const f of frames) {
    const rgb = fs.readFileSync(path.join(spool, `${f.index}.rgb`));
    const res = await det.detect(new Uint8Array(rgb.buffer, rgb.byteOffset, rgb.byteLength), f.width, f.height);
    parentPort.postMessage({ type: 'frame', index: f.index, det: res });
  }
  parentPort.postMessage({ type: 'done' });
})().catch((e) => {
  parentPort.postMessage({ type: 'error', message: e && e.message ? e.message : String(e) });
});
