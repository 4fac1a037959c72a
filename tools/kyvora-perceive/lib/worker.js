'use strict';
// One worker: loads the detectors once, then detects on each run of frames it
// is sent (a contiguous run of a chunk) and posts each frame's detections back.
const { parentPort, workerData } = require('worker_threads');
const { Detector } = require('./detect');

(async () => {
  const det = new Detector(workerData.options);
  await det.init();
  let queue = Promise.resolve();
  parentPort.on('message', (m) => {
    if (m.type !== 'run') return;
    queue = queue.then(async () => {
      for (const f of m.frames) {
        const res = await det.detect(new Uint8Array(f.rgb), f.width, f.height);
        parentPort.postMessage({ type: 'frame', index: f.index, det: res });
      }
    }).catch((e) => parentPort.postMessage({ type: 'error', message: e && e.message ? e.message : String(e) }));
  });
  parentPort.postMessage({ type: 'ready' });
})().catch((e) => {
  parentPort.postMessage({ type: 'error', message: e && e.message ? e.message : String(e) });
});
