// Draws the interface's artwork: the sign-in background and the product mark.
// The output is deterministic, so every build embeds the same bytes.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "./png.mjs";

const outDir = join(dirname(fileURLToPath(import.meta.url)), "..", "assets", "generated");

const ACCENT = [255, 122, 26];
const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5].map((v) => (v + 0.5) / 16 - 0.5);

const clamp01 = (v) => Math.min(1, Math.max(0, v));
const smoothstep = (a, b, v) => {
  const t = clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
};

// Terrain seen from above: a few broad waves and hills, as on a survey map.
function terrain(x, y) {
  const hills = [
    [0.78, 0.32, 0.16, 1.4],
    [0.62, 0.74, 0.22, 1.1],
    [0.93, 0.86, 0.12, -0.8],
    [0.42, 0.18, 0.2, 0.6],
  ];
  let h = 0.35 * Math.sin(x * 3.1 + y * 1.7) + 0.25 * Math.sin(x * 5.3 - y * 4.1 + 1.3) + 0.12 * Math.sin(x * 11.7 + y * 9.2);
  for (const [cx, cy, r, a] of hills) h += a * Math.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (r * r));
  return h;
}

function drawBackground(width, height) {
  const pixels = Buffer.alloc(width * height * 3);
  const levels = 18;
  const lineWidth = 1.1;
  const step = 1 / height;
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const x = px / height;
      const y = py / height;
      const u = px / width;
      const v = py / height;

      // Base: charcoal, a little lighter towards the top right.
      const lift = 0.5 * u + 0.5 * (1 - v);
      let r = 12 + 14 * lift;
      let g = 14 + 15 * lift;
      let b = 19 + 18 * lift;

      // Contour lines, with their width kept even in pixels by the slope.
      const h = terrain(x, y) * levels;
      const gx = terrain(x + step, y) * levels - h;
      const gy = terrain(x, y + step) * levels - h;
      const slope = Math.hypot(gx, gy) + 1e-6;
      const f = h - Math.floor(h);
      const distance = Math.min(f, 1 - f) / slope;
      const major = Math.round(h) % 5 === 0;
      const line = clamp01(1 - distance / (major ? lineWidth * 1.5 : lineWidth));

      // The lines fade out on the left, where the sign-in form sits.
      const reveal = smoothstep(0.25, 0.85, u) * (0.55 + 0.45 * (1 - Math.abs(v - 0.5)));
      const strength = line * reveal * (major ? 0.55 : 0.22);
      r += (ACCENT[0] - r) * strength;
      g += (ACCENT[1] - g) * strength;
      b += (ACCENT[2] - b) * strength;

      // A warm glow low on the right, and a vignette.
      const glow = Math.exp(-(((u - 0.88) / 0.35) ** 2 + ((v - 0.95) / 0.45) ** 2)) * 0.22;
      r += (ACCENT[0] - r) * glow;
      g += (ACCENT[1] - g) * glow * 0.8;
      b += (ACCENT[2] - b) * glow * 0.6;
      const vignette = 1 - 0.35 * ((u - 0.5) ** 2 + (v - 0.5) ** 2) * 2;

      const dither = BAYER[(py & 3) * 4 + (px & 3)];
      const at = (py * width + px) * 3;
      pixels[at] = Math.round(clamp01((r * vignette + dither) / 255) * 255);
      pixels[at + 1] = Math.round(clamp01((g * vignette + dither) / 255) * 255);
      pixels[at + 2] = Math.round(clamp01((b * vignette + dither) / 255) * 255);
    }
  }
  return encodePng({ width, height, channels: 3, pixels });
}

// The product mark: an orange tile with an arrow rising out of a tray.
function insideMark(x, y) {
  const tile = (() => {
    const r = 0.22;
    const qx = Math.abs(x) - (0.5 - r);
    const qy = Math.abs(y) - (0.5 - r);
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r <= 0;
  })();
  if (!tile) return "none";
  const head = y >= -0.3 && y <= -0.04 && Math.abs(x) <= (y + 0.3) * 0.85;
  const shaft = Math.abs(x) <= 0.055 && y >= -0.05 && y <= 0.16;
  const trayBottom = y >= 0.2 && y <= 0.28 && Math.abs(x) <= 0.28;
  const traySides = Math.abs(Math.abs(x) - 0.24) <= 0.04 && y >= 0.06 && y <= 0.28;
  return head || shaft || trayBottom || traySides ? "glyph" : "tile";
}

function drawMark(size) {
  const pixels = Buffer.alloc(size * size * 4);
  const samples = 5;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let tile = 0;
      let glyph = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples) / size - 0.5;
          const y = (py + (sy + 0.5) / samples) / size - 0.5;
          const hit = insideMark(x, y);
          if (hit === "tile") tile++;
          if (hit === "glyph") glyph++;
        }
      }
      const total = samples * samples;
      const coverage = (tile + glyph) / total;
      const white = coverage > 0 ? glyph / (tile + glyph) : 0;
      // Top-left to bottom-right: bright orange into a deeper red-orange.
      const t = (px + py) / (2 * size);
      const base = [255 - 12 * t, 146 - 70 * t, 48 - 22 * t];
      const at = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) pixels[at + c] = Math.round(base[c] + (255 - base[c]) * white);
      pixels[at + 3] = Math.round(coverage * 255);
    }
  }
  return encodePng({ width: size, height: size, channels: 4, pixels });
}

mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "background.png"), drawBackground(1920, 1200));
writeFileSync(join(outDir, "logo.png"), drawMark(256));
console.log(`artwork written to ${outDir}`);
