'use strict';
// Frames in: Debian's ffmpeg decodes a video, or each photo of a folder, to
// RGB24 at the analysis width on a pipe. Video times come from the decoder's
// timestamps (showinfo's pts_time of every frame that leaves the filters).
const fs = require('fs');
const path = require('path');
const { spawn, spawnSync } = require('child_process');

class InputError extends Error {}

const PHOTO_EXT = new Set(['.jpg', '.jpeg', '.png', '.bmp', '.tif', '.tiff', '.webp', '.pgm', '.ppm']);

function probe(file) {
  const r = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=width,height,codec_type', '-of', 'json', file], { encoding: 'utf8' });
  if (r.error) throw new InputError(`cannot run ffprobe: ${r.error.message}`);
  let info;
  try { info = JSON.parse(r.stdout); } catch (e) { info = null; }
  const s = info && info.streams && info.streams[0];
  if (r.status !== 0 || !s || !(s.width > 0) || !(s.height > 0)) {
    const why = (r.stderr || '').trim().split('\n').pop() || 'no video stream';
    throw new InputError(`${file}: not a readable video or image (${why})`);
  }
  return { width: s.width, height: s.height };
}

// Analysis size: the given width, the height by the aspect ratio, both even.
function analysisSize(src, width) {
  const w = Math.max(2, Math.round(width / 2) * 2);
  const h = Math.max(2, Math.round((src.height * w) / src.width / 2) * 2);
  return { width: w, height: h };
}

// Calls onFrame({rgb, width, height, timeSec}) for each decoded frame in order.
function decodeVideo(file, opts, onFrame) {
  const src = probe(file);
  const { width, height } = analysisSize(src, opts.width);
  const filters = [];
  if (opts.fps) filters.push(`fps=${opts.fps}`);
  filters.push(`scale=${width}:${height}:flags=area`, 'showinfo');
  const args = ['-nostdin', '-hide_banner', '-loglevel', 'info', '-i', file, '-map', '0:v:0', '-an', '-sn',
    '-vf', filters.join(','), '-fps_mode', 'passthrough'];
  if (opts.maxFrames) args.push('-frames:v', String(opts.maxFrames));
  args.push('-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1');
  return new Promise((resolve, reject) => {
    const p = spawn('ffmpeg', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const frameBytes = width * height * 3;
    const times = [];
    let errTail = '', errBuf = '';
    p.stderr.setEncoding('utf8');
    p.stderr.on('data', (s) => {
      errBuf += s;
      let nl;
      while ((nl = errBuf.indexOf('\n')) >= 0) {
        const line = errBuf.slice(0, nl);
        errBuf = errBuf.slice(nl + 1);
        const m = line.match(/\bn:\s*(\d+)\s.*\bpts_time:\s*(-?[\d.]+|nan|NOPTS)/);
        if (m && line.includes('Parsed_showinfo')) times[Number(m[1])] = Number(m[2]);
        else if (!line.includes('Parsed_showinfo')) errTail = (errTail + line + '\n').slice(-2000);
      }
    });
    let pending = [], pendingLen = 0, index = 0, chain = Promise.resolve();
    let failed = null, queued = 0;
    // at most a few decoded frames wait for onFrame: the pipe is paused
    // meanwhile, so ffmpeg waits too
    const MAX_QUEUED = 4;
    const emit = (buf) => {
      const i = index++;
      queued++;
      if (queued >= MAX_QUEUED) p.stdout.pause();
      chain = chain.then(() => (failed ? null : onFrame({ rgb: buf, width, height, index: i, timeSec: () => times[i] })))
        .catch((e) => { failed = failed || e; p.kill(); })
        .then(() => { if (--queued < MAX_QUEUED) p.stdout.resume(); });
    };
    p.stdout.on('data', (chunk) => {
      pending.push(chunk);
      pendingLen += chunk.length;
      if (pendingLen < frameBytes) return;
      let all = Buffer.concat(pending, pendingLen);
      while (all.length >= frameBytes) {
        emit(Buffer.from(all.subarray(0, frameBytes)));
        all = all.subarray(frameBytes);
      }
      pending = all.length ? [Buffer.from(all)] : [];
      pendingLen = all.length;
    });
    p.on('error', (e) => reject(new InputError(`cannot run ffmpeg: ${e.message}`)));
    p.on('close', (code) => {
      chain.then(() => {
        if (failed) return reject(failed);
        if (index === 0) return reject(new InputError(`${file}: the video has no frames`));
        if (code !== 0) return reject(new InputError(`${file}: ffmpeg failed (${errTail.trim().split('\n').pop()})`));
        resolve({ count: index, width, height });
      });
    });
  });
}

// EXIF DateTimeOriginal (or DateTime) of a JPEG file as seconds since the
// epoch (the camera's local time read as UTC), or null.
function exifTime(file) {
  let buf;
  try { buf = fs.readFileSync(file); } catch (e) { return null; }
  if (buf.length < 4 || buf[0] !== 0xff || buf[1] !== 0xd8) return null;
  let off = 2;
  while (off + 4 <= buf.length && buf[off] === 0xff) {
    const marker = buf[off + 1];
    const len = buf.readUInt16BE(off + 2);
    if (marker === 0xe1 && buf.toString('latin1', off + 4, off + 10) === 'Exif\0\0') {
      return parseTiffTime(buf.subarray(off + 10, off + 2 + len));
    }
    if (marker === 0xda) break;
    off += 2 + len;
  }
  return null;
}

function parseTiffTime(t) {
  if (t.length < 8) return null;
  const le = t.toString('latin1', 0, 2) === 'II';
  const u16 = (o) => (le ? t.readUInt16LE(o) : t.readUInt16BE(o));
  const u32 = (o) => (le ? t.readUInt32LE(o) : t.readUInt32BE(o));
  const readIfd = (o) => {
    const tags = {};
    if (o + 2 > t.length) return tags;
    const n = u16(o);
    for (let i = 0; i < n; i++) {
      const e = o + 2 + i * 12;
      if (e + 12 > t.length) break;
      const tag = u16(e), type = u16(e + 2), count = u32(e + 4);
      if (type === 2 && count > 4) {
        const vo = u32(e + 8);
        if (vo + count <= t.length) tags[tag] = t.toString('latin1', vo, vo + count - 1);
      } else if (type === 4 || type === 13) {
        tags[tag] = u32(e + 8);
      }
    }
    return tags;
  };
  try {
    const ifd0 = readIfd(u32(4));
    const exif = ifd0[0x8769] ? readIfd(ifd0[0x8769]) : {};
    const s = exif[0x9003] || exif[0x9004] || ifd0[0x0132];
    const m = s && s.match(/^(\d{4}):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d)/);
    if (!m) return null;
    return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]) / 1000;
  } catch (e) {
    return null;
  }
}

function listPhotos(dir) {
  const names = fs.readdirSync(dir).filter((n) => PHOTO_EXT.has(path.extname(n).toLowerCase()))
    .filter((n) => fs.statSync(path.join(dir, n)).isFile())
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  if (!names.length) throw new InputError(`${dir}: no photos in the folder (looked for ${[...PHOTO_EXT].join(' ')})`);
  return names.map((n) => path.join(dir, n));
}

// Photo folder: every photo at the analysis width (its own height). Times
// from EXIF when every photo has one (relative to the first), else one
// second apart.
async function decodePhotos(dir, opts, onFrame) {
  let files = listPhotos(dir);
  if (opts.maxFrames) files = files.slice(0, opts.maxFrames);
  const exif = files.map(exifTime);
  const useExif = exif.every((t) => t !== null);
  let size = null;
  for (let i = 0; i < files.length; i++) {
    const src = probe(files[i]);
    const { width, height } = analysisSize(src, opts.width);
    const r = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', files[i], '-frames:v', '1',
      '-vf', `scale=${width}:${height}:flags=area`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'],
    { maxBuffer: width * height * 3 + 1024 });
    if (r.status !== 0 || !r.stdout || r.stdout.length !== width * height * 3) {
      throw new InputError(`${files[i]}: cannot decode (${String(r.stderr || '').trim().split('\n').pop()})`);
    }
    const t = useExif ? exif[i] - exif[0] : i;
    await onFrame({ rgb: r.stdout, width, height, index: i, timeSec: () => t, source: path.basename(files[i]) });
    size = size || { width, height };
  }
  return { count: files.length, ...size, exif: useExif };
}

function decode(input, opts, onFrame) {
  let st;
  try { st = fs.statSync(input); } catch (e) { return Promise.reject(new InputError(`${input}: cannot read (${e.code})`)); }
  if (st.isDirectory()) return decodePhotos(input, opts, onFrame);
  try { fs.accessSync(input, fs.constants.R_OK); } catch (e) { return Promise.reject(new InputError(`${input}: cannot read (${e.code})`)); }
  return decodeVideo(input, opts, onFrame);
}

module.exports = { decode, exifTime, parseTiffTime, analysisSize, InputError };
