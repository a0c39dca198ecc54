#!/usr/bin/env node
// Draws the game's app icon (a green snake curled around a red fruit on a dark rounded
// square) and writes it as PNG files. Shapes are signed distance fields, so every size is
// drawn sharp and smooth without an image library.
// Usage: node scripts/make_icons.mjs OUT_DIR [SIZE...]   (default sizes 192 512)
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const BACKGROUND = [0x12, 0x14, 0x1c];
const RIM = [0x2a, 0x30, 0x42];
const BODY = [0x4c, 0xd9, 0x64];
const BODY_DARK = [0x2e, 0x9e, 0x45];
const FRUIT = [0xe8, 0x3a, 0x3a];
const LEAF = [0x6a, 0xc9, 0x4a];
const EYE = [0x12, 0x14, 0x1c];

// Distances in units of the icon's side (0..1, y down).
function roundBox(x, y, cx, cy, half, radius) {
  const qx = Math.abs(x - cx) - half + radius;
  const qy = Math.abs(y - cy) - half + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
}
const circle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r;
function segment(x, y, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay;
  const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - ax - t * dx, y - ay - t * dy);
}
function ellipse(x, y, cx, cy, rx, ry, angle) {
  const c = Math.cos(angle), s = Math.sin(angle);
  const u = ((x - cx) * c + (y - cy) * s) / rx, v = (-(x - cx) * s + (y - cy) * c) / ry;
  return (Math.hypot(u, v) - 1) * Math.min(rx, ry);
}

// The snake: a spiral from the tail (outside, lower left) round to the head (upper right).
const curl = [];
for (let i = 0; i <= 120; ++i) {
  const t = i / 120;
  const angle = Math.PI * (0.75 + 1.6 * t);
  const r = 0.33 - 0.07 * t;
  curl.push([0.5 + r * Math.cos(angle), 0.53 + r * Math.sin(angle)]);
}
const head = curl[curl.length - 1];
const bodyWidth = (t) => 0.035 + 0.04 * t;  // the tail tapers

function snakeDistance(x, y) {
  let best = Infinity;
  for (let i = 1; i < curl.length; ++i) {
    const d = segment(x, y, curl[i - 1][0], curl[i - 1][1], curl[i][0], curl[i][1]) - bodyWidth(i / curl.length);
    if (d < best) best = d;
  }
  return Math.min(best, circle(x, y, head[0], head[1], 0.085));
}

function draw(size) {
  const pixels = Buffer.alloc(size * size * 4);
  const px = 1 / size;
  const cover = (d) => Math.max(0, Math.min(1, 0.5 - d / px));
  for (let j = 0; j < size; ++j) {
    for (let i = 0; i < size; ++i) {
      const x = (i + 0.5) * px, y = (j + 0.5) * px;
      let rgb = [0, 0, 0];
      const over = (color, a) => { rgb = rgb.map((c, k) => c + (color[k] - c) * a); };
      const box = roundBox(x, y, 0.5, 0.5, 0.5, 0.2);
      const alpha = cover(box);
      over(RIM, 1);
      over(BACKGROUND, cover(box + 0.02));
      const snake = snakeDistance(x, y);
      over(BODY_DARK, cover(snake));
      over(BODY, cover(snake + 0.012));
      over(EYE, cover(circle(x, y, head[0] + 0.025, head[1] - 0.02, 0.018)));
      over(FRUIT, cover(circle(x, y, 0.5, 0.56, 0.1)));
      over([0xff, 0x8a, 0x80], 0.6 * cover(circle(x, y, 0.465, 0.525, 0.025)));
      over(LEAF, cover(ellipse(x, y, 0.545, 0.43, 0.05, 0.022, -0.6)));
      const o = (j * size + i) * 4;
      for (let k = 0; k < 3; ++k) pixels[o + k] = Math.round(rgb[k]);
      pixels[o + 3] = Math.round(alpha * 255);
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
export function encodePng(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let j = 0; j < size; ++j) rgba.copy(rows, j * (size * 4 + 1) + 1, j * size * 4, (j + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function writeIcons(outDir, sizes = [192, 512]) {
  mkdirSync(outDir, { recursive: true });
  return sizes.map((size) => {
    const file = join(outDir, `icon-${size}.png`);
    writeFileSync(file, encodePng(size, draw(size)));
    return file;
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [outDir = '.', ...sizes] = process.argv.slice(2);
  for (const f of writeIcons(outDir, sizes.length ? sizes.map(Number) : undefined)) console.log(f);
}
