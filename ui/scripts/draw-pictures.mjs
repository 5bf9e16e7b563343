#!/usr/bin/env node
// Draws the page's own pictures and writes them under src/assets/pictures/:
//   quorvelle-light.png, quorvelle-dark.png   the still emblem, 160 x 160, accent blue on transparent
//   quorvelle-light-animated.png, quorvelle-dark-animated.png
//                                             the animated emblem (APNG), 160 x 160, 60 frames of 50 ms
//   light/hero.png, dark/hero.png             1400 x 800
//   light/garden.png                          1000 x 750 (light only)
//   light/N.png, dark/N.png for N = 1..6      the page illustrations
// Every scene is a luminance field drawn from simple shapes and value noise, then dithered
// (Floyd-Steinberg) into two tones. Deterministic: the same script writes the same bytes.
// Uses only Node's standard library. Run: npm run pictures
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "src", "assets", "pictures");

// ---------------------------------------------------------------- colours of the two themes
const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
// `bright` takes the light parts of a scene, `deep` the dark ones.
const TONES = {
  light: { bright: hex("#F7F4EC"), deep: hex("#2238C4") },
  dark: { bright: hex("#93A4FF"), deep: hex("#080E22") },
};
const EMBLEM = { light: hex("#2238C4"), dark: hex("#3550E8") };

// ---------------------------------------------------------------- PNG
const crc_table = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crc_table[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function png_header(w, h, depth, type) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = depth;
  ihdr[9] = type;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr)]);
}
/** A two-colour picture: bits[y*w+x] is 1 for the deep tone. 1-bit palette PNG. */
function png_two_tone(w, h, bits, bright, deep) {
  const stride = Math.ceil(w / 8);
  const raw = Buffer.alloc((stride + 1) * h);
  for (let y = 0; y < h; y++) {
    const row = y * (stride + 1);
    for (let x = 0; x < w; x++) if (bits[y * w + x]) raw[row + 1 + (x >> 3)] |= 0x80 >> (x & 7);
  }
  return Buffer.concat([
    png_header(w, h, 1, 3),
    chunk("PLTE", Buffer.from([...bright, ...deep])),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
/** One colour with a coverage per pixel (0..255): RGBA PNG. */
function png_coverage(w, h, cover, rgb) {
  const raw = coverage_rows(w, h, cover, rgb);
  return Buffer.concat([png_header(w, h, 8, 6), chunk("IDAT", deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

/** The raw rows of a picture in one colour with `cover` as its alpha (filter 0 on each row). */
function coverage_rows(w, h, cover, rgb) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) {
    const row = y * (w * 4 + 1);
    for (let x = 0; x < w; x++) {
      const o = row + 1 + x * 4;
      raw[o] = rgb[0];
      raw[o + 1] = rgb[1];
      raw[o + 2] = rgb[2];
      raw[o + 3] = cover[y * w + x];
    }
  }
  return raw;
}
/** An animated PNG of `covers` (one alpha field per frame) in one colour, looping forever. */
function apng_coverage(w, h, covers, rgb, delay_ms) {
  const actl = Buffer.alloc(8);
  actl.writeUInt32BE(covers.length, 0);
  const parts = [png_header(w, h, 8, 6), chunk("acTL", actl)];
  let seq = 0;
  covers.forEach((cover, i) => {
    const fctl = Buffer.alloc(26);
    fctl.writeUInt32BE(seq++, 0);
    fctl.writeUInt32BE(w, 4);
    fctl.writeUInt32BE(h, 8);
    fctl.writeUInt16BE(delay_ms, 20);
    fctl.writeUInt16BE(1000, 22);
    // Each frame replaces the whole picture, its transparent pixels included.
    fctl[24] = 0;
    fctl[25] = 0;
    parts.push(chunk("fcTL", fctl));
    const data = deflateSync(coverage_rows(w, h, cover, rgb), { level: 9 });
    if (i === 0) parts.push(chunk("IDAT", data));
    else {
      const head = Buffer.alloc(4);
      head.writeUInt32BE(seq++);
      parts.push(chunk("fdAT", Buffer.concat([head, data])));
    }
  });
  parts.push(chunk("IEND", Buffer.alloc(0)));
  return Buffer.concat(parts);
}

// ---------------------------------------------------------------- drawing helpers
const clamp = (v, a = 0, b = 1) => Math.min(b, Math.max(a, v));
const smooth = (a, b, v) => {
  const t = clamp((v - a) / (b - a));
  return t * t * (3 - 2 * t);
};
const mix = (a, b, t) => a + (b - a) * t;
function hash(x, y, seed) {
  let h = (x * 374761393 + y * 668265263 + seed * 982451653) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967295;
}
function noise(x, y, seed = 1) {
  const xi = Math.floor(x);
  const yi = Math.floor(y);
  const xf = x - xi;
  const yf = y - yi;
  const u = xf * xf * (3 - 2 * xf);
  const v = yf * yf * (3 - 2 * yf);
  const a = hash(xi, yi, seed);
  const b = hash(xi + 1, yi, seed);
  const c = hash(xi, yi + 1, seed);
  const d = hash(xi + 1, yi + 1, seed);
  return mix(mix(a, b, u), mix(c, d, u), v);
}
function fbm(x, y, seed = 1, octaves = 4) {
  let sum = 0;
  let amp = 0.5;
  let f = 1;
  for (let i = 0; i < octaves; i++) {
    sum += amp * noise(x * f, y * f, seed + i * 17);
    f *= 2;
    amp *= 0.5;
  }
  return sum / (1 - 0.5 ** octaves);
}
/** Soft edge of a disc: 1 inside, 0 outside, over `soft` pixels. */
const disc = (x, y, cx, cy, r, soft = 1.5) => 1 - smooth(r - soft, r + soft, Math.hypot(x - cx, y - cy));
const ring = (x, y, cx, cy, r, width) => 1 - smooth(width / 2 - 1, width / 2 + 1, Math.abs(Math.hypot(x - cx, y - cy) - r));
function rounded_box(x, y, x0, y0, x1, y1, r) {
  const qx = Math.max(x0 + r - x, 0, x - (x1 - r));
  const qy = Math.max(y0 + r - y, 0, y - (y1 - r));
  return 1 - smooth(r - 1, r + 1, Math.hypot(qx, qy));
}

/** Floyd-Steinberg: luminance (1 bright) to bits (1 where deep). */
function dither(w, h, lum) {
  const e = Float32Array.from(lum);
  const bits = new Uint8Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const v = e[i];
      const bright = v >= 0.5 ? 1 : 0;
      bits[i] = bright ? 0 : 1;
      const err = v - bright;
      if (x + 1 < w) e[i + 1] += (err * 7) / 16;
      if (y + 1 < h) {
        if (x > 0) e[i + w - 1] += (err * 3) / 16;
        e[i + w] += (err * 5) / 16;
        if (x + 1 < w) e[i + w + 1] += err / 16;
      }
    }
  return bits;
}
/** Renders a scene's luminance; the dark version is darker overall, as a night of the same place. */
function render(w, h, scene, theme) {
  const lum = new Float32Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const l = clamp(scene(x / w, y / h, w, h));
      lum[y * w + x] = theme === "dark" ? l ** 1.6 * 0.92 : l;
    }
  return lum;
}

// ---------------------------------------------------------------- scenes (u, v in 0..1)
function sky(v, top = 0.55, bottom = 0.95) {
  return mix(top, bottom, v);
}
function hills(u, v, layers, seed, base, step, amp, scale) {
  for (let k = layers - 1; k >= 0; k--) {
    const ridge = base + k * step + (fbm(u * scale + k * 3.1, k * 1.7, seed) - 0.5) * amp;
    if (v > ridge) {
      const depth = (v - ridge) * 4;
      return clamp(0.62 - k * 0.13 - depth * 0.1 + (fbm(u * 40, v * 40, seed + k) - 0.5) * 0.12);
    }
  }
  return null;
}

const SCENES = {
  hero(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.5, 0.98);
    const sun = disc(x, y, w * 0.68, h * 0.36, h * 0.13, 2);
    l = mix(l, 1, sun);
    for (let r = 1; r <= 3; r++) l = mix(l, 0.2, ring(x, y, w * 0.68, h * 0.36, h * (0.13 + r * 0.06), 3) * 0.8);
    l += (fbm(u * 6, v * 10, 3) - 0.5) * 0.18 * (1 - v);
    const land = hills(u, v, 4, 11, 0.58, 0.08, 0.2, 3);
    return land === null ? l : land;
  },
  garden(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.62, 1);
    l = mix(l, 1, disc(x, y, w * 0.22, h * 0.24, h * 0.1, 2));
    if (v > 0.62) {
      // Furrows of soil with rows of small round plants.
      const rows = 9;
      const row = Math.floor((v - 0.62) * rows / 0.38);
      const within = ((v - 0.62) * rows / 0.38) % 1;
      l = 0.55 - (v - 0.62) * 0.5 + (fbm(u * 30, v * 30, 5) - 0.5) * 0.2;
      if (within < 0.18) l = 0.85;
      const spacing = w / (12 + row * 3);
      const px = (Math.floor(x / spacing) + 0.5) * spacing;
      const py = 0.62 * h + (row + 0.62) * (0.38 * h / rows);
      const bush = (spacing * 0.3) * (1 + (fbm(x / 9, y / 9, 6) - 0.5) * 0.5);
      if (Math.hypot(x - px, (y - py) * 1.4) < bush && y < py + 2) l = 0.15 + fbm(x / 5, y / 5, 8) * 0.3;
    }
    // Stems and flower heads standing on the ground.
    for (let i = 0; i < 9; i++) {
      const sx = w * (0.1 + i * 0.1 + (hash(i, 2, 7) - 0.5) * 0.04);
      const top = h * (0.3 + hash(i, 3, 7) * 0.2);
      if (Math.abs(x - sx) < 3 && y > top && y < h * 0.66) l = 0.1;
      const head = disc(x, y, sx, top, h * 0.035, 1.5);
      l = mix(l, 0.15, head);
      l = mix(l, 1, disc(x, y, sx, top, h * 0.014, 1));
      for (let p = 0; p < 6; p++) {
        const a = (p / 6) * Math.PI * 2;
        l = mix(l, 0.35, disc(x, y, sx + Math.cos(a) * h * 0.05, top + Math.sin(a) * h * 0.05, h * 0.02, 1.2));
      }
    }
    return l;
  },
  1(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.6, 0.98);
    l = mix(l, 1, disc(x, y, w * 0.2, h * 0.3, h * 0.09, 2));
    const land = hills(u, v, 3, 21, 0.5, 0.1, 0.18, 2.5);
    if (land === null) return l + (fbm(u * 8, v * 5, 9) - 0.5) * 0.15;
    l = land;
    // A winding road towards the horizon.
    const centre = 0.55 + Math.sin(v * 14) * 0.08 * (v - 0.5);
    const half = (v - 0.5) * 0.12;
    if (v > 0.52 && Math.abs(u - centre) < half) l = 0.92 - (Math.abs(u - centre) / half) * 0.25;
    // Houses on the first hill.
    for (let i = 0; i < 5; i++) {
      const hx = w * (0.12 + i * 0.07);
      const hy = h * (0.72 + (i % 2) * 0.03);
      const s = h * 0.04;
      if (x > hx - s && x < hx + s && y > hy - s && y < hy + s * 0.6) l = 0.95;
      if (y < hy - s && y > hy - s * 1.8 && Math.abs(x - hx) < (y - (hy - s * 1.8)) * 1.2) l = 0.2;
    }
    return l;
  },
  2(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = 0.8 + (fbm(u * 5, v * 5, 31) - 0.5) * 0.3;
    const a = rounded_box(x, y, w * 0.1, h * 0.15, w * 0.62, h * 0.5, 24);
    l = mix(l, 0.2, a);
    for (let i = 0; i < 3; i++) l = mix(l, 1, disc(x, y, w * (0.25 + i * 0.1), h * 0.33, 12));
    const b = rounded_box(x, y, w * 0.38, h * 0.56, w * 0.9, h * 0.86, 24);
    l = mix(l, 0.97, b);
    l = mix(l, 0.3, b * (1 - rounded_box(x, y, w * 0.385, h * 0.567, w * 0.895, h * 0.853, 20)));
    for (let i = 0; i < 3; i++) {
      const line = rounded_box(x, y, w * 0.45, h * (0.63 + i * 0.07), w * (0.83 - i * 0.1), h * (0.65 + i * 0.07), 4);
      l = mix(l, 0.35, line);
    }
    return l;
  },
  3(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = 0.25 + v * 0.35 + (fbm(u * 4, v * 4, 41) - 0.5) * 0.2;
    if (hash(Math.floor(x / 3), Math.floor(y / 3), 43) > 0.992) l = 1;
    const cx = w * 0.5;
    const cy = h * 0.52;
    const r = w * 0.24;
    const planet = disc(x, y, cx, cy, r, 2);
    const shade = clamp(0.95 - Math.hypot(x - cx + r * 0.4, y - cy + r * 0.4) / (r * 2.2));
    const bands = (fbm(u * 2, v * 18, 47) - 0.5) * 0.3;
    l = mix(l, shade + bands, planet);
    // A tilted ring: in front of the planet below its centre, behind it above.
    const dx = x - cx;
    const dy = (y - cy - dx * 0.25) * 3.2;
    const d = Math.hypot(dx, dy);
    const ring_on = 1 - smooth(4, 8, Math.abs(d - r * 1.55));
    if (ring_on > 0 && (dy > 0 || planet < 0.5)) l = mix(l, 0.96, ring_on);
    return l;
  },
  4(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.7, 1);
    const ground = h * 0.8 + Math.sin(u * 3) * h * 0.02;
    if (y > ground) return 0.45 - (v - 0.8) * 0.8 + (fbm(u * 40, v * 40, 51) - 0.5) * 0.2;
    // Trunk and branches.
    const cx = w * 0.5;
    if (Math.abs(x - cx) < w * 0.025 + (y - h * 0.45) * 0.04 && y > h * 0.45) l = 0.15;
    // A canopy of noisy leaves.
    const cd = Math.hypot((x - cx) / (w * 0.34), (y - h * 0.36) / (h * 0.27));
    const edge = 1 + (fbm(u * 9, v * 9, 53) - 0.5) * 0.45;
    if (cd < edge) l = 0.2 + fbm(u * 22, v * 22, 57) * 0.55;
    // Fruits as bright dots.
    for (let i = 0; i < 14; i++) {
      const fx = cx + (hash(i, 1, 59) - 0.5) * w * 0.5;
      const fy = h * 0.36 + (hash(i, 2, 59) - 0.5) * h * 0.38;
      l = mix(l, 1, disc(x, y, fx, fy, 7, 1.2) * (cd < edge ? 1 : 0));
    }
    return l;
  },
  5(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.55, 0.98);
    const horizon = h * 0.6;
    l = mix(l, 1, disc(x, y, w * 0.5, horizon, h * 0.2, 2) * (y < horizon ? 1 : 0));
    if (y >= horizon) {
      const depth = (y - horizon) / (h - horizon);
      const wave = Math.sin(x / (6 + depth * 30) + Math.sin(y / 5) * 2 + depth * 20);
      l = 0.35 + depth * 0.1 + wave * 0.12;
      // The sun's path on the water.
      const width = w * (0.08 + depth * 0.1);
      if (Math.abs(x - w * 0.5) < width * (0.5 + 0.5 * wave)) l = 0.9;
    }
    // Birds.
    for (let i = 0; i < 4; i++) {
      const bx = w * (0.2 + i * 0.09);
      const by = h * (0.2 + hash(i, 5, 61) * 0.12);
      const dx = Math.abs(x - bx);
      if (dx < 14 && Math.abs(y - (by + dx * 0.45 - (dx * dx) / 40)) < 1.6) l = 0.1;
    }
    return l;
  },
  6(u, v, w, h) {
    const x = u * w;
    const y = v * h;
    let l = sky(v, 0.55, 0.97) + (fbm(u * 6, v * 3, 71) - 0.5) * 0.12;
    // Towers of different heights with rows of windows.
    const towers = 14;
    const col = Math.floor(u * towers);
    const top = 0.25 + hash(col, 1, 73) * 0.4;
    const inner = (u * towers) % 1;
    if (v > top && inner > 0.08 && inner < 0.92) {
      l = 0.22 + hash(col, 2, 73) * 0.2;
      const wy = ((v - top) * 60) % 1;
      const wx = (inner * 6) % 1;
      if (wy > 0.45 && wx > 0.3 && wx < 0.75 && hash(col, Math.floor((v - top) * 60) * 7 + Math.floor(inner * 6), 79) > 0.45) l = 0.92;
    }
    // A crane over the skyline.
    const mast = w * 0.78;
    if (Math.abs(x - mast) < 5 && v > 0.12 && v < 0.6) l = 0.1;
    if (Math.abs(y - h * 0.13) < 4 && x > mast - w * 0.2 && x < mast + w * 0.06) l = 0.1;
    if (Math.abs(x - (mast - w * 0.15)) < 1.5 && v > 0.13 && v < 0.3) l = 0.1;
    if (v > 0.86) l = 0.18 + (fbm(u * 50, v * 50, 83) - 0.5) * 0.2;
    return l;
  },
};

// ---------------------------------------------------------------- the emblem
/**
 * Coverage of the emblem at (x, y) in unit space centred on 0: a ring open at the lower right, a
 * tail leaving it there, a four-pointed spark in the middle and an orbiting dot at angle `a`.
 */
function emblem(x, y, a, spark_turn = 0) {
  const r = Math.hypot(x, y);
  const ang = Math.atan2(y, x);
  const open = Math.abs(ang - Math.PI / 4) < 0.32;
  let on = !open && Math.abs(r - 0.62) < 0.085;
  // The tail: a thick stroke from the gap outwards.
  const t = (x + y) / Math.SQRT2;
  const n = (x - y) / Math.SQRT2;
  if (t > 0.5 && t < 0.95 && Math.abs(n) < 0.07) on = true;
  // The spark: four points, slightly turned in the animation.
  const c = Math.cos(spark_turn);
  const s = Math.sin(spark_turn);
  const sx = Math.abs(x * c - y * s);
  const sy = Math.abs(x * s + y * c);
  if (Math.sqrt(sx) + Math.sqrt(sy) < Math.sqrt(0.3)) on = true;
  // The orbiting dot.
  if (Math.hypot(x - Math.cos(a) * 0.62, y - Math.sin(a) * 0.62) < 0.11) on = true;
  return on;
}
function emblem_coverage(size, a, turn, samples) {
  const cover = new Uint8Array(size * size);
  const scale = 2 / (size * 0.9);
  for (let py = 0; py < size; py++)
    for (let px = 0; px < size; px++) {
      let hits = 0;
      for (let sy = 0; sy < samples; sy++)
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples - size / 2) * scale;
          const y = (py + (sy + 0.5) / samples - size / 2) * scale;
          if (emblem(x, y, a, turn)) hits++;
        }
      cover[py * size + px] = Math.round((hits / (samples * samples)) * 255);
    }
  return cover;
}
const STILL_DOT = -Math.PI * 0.75;

// ---------------------------------------------------------------- write everything
function write(rel, bytes) {
  const path = join(out, rel);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
  console.log(`${rel}  ${bytes.length} bytes`);
}

const WIDE = [
  ["hero", 1400, 800, ["light", "dark"]],
  ["garden", 1000, 750, ["light"]],
  ["1", 1400, 933, ["light", "dark"]],
  ["2", 600, 480, ["light", "dark"]],
  ["3", 640, 640, ["light", "dark"]],
  ["4", 640, 640, ["light", "dark"]],
  ["5", 600, 480, ["light", "dark"]],
  ["6", 1400, 1032, ["light", "dark"]],
];
for (const [name, w, h, themes] of WIDE)
  for (const theme of themes) {
    const bits = dither(w, h, render(w, h, SCENES[name], theme));
    write(`${theme}/${name}.png`, png_two_tone(w, h, bits, TONES[theme].bright, TONES[theme].deep));
  }

// The emblem is shown at most 40 px wide still and 80 px animated: each is drawn at twice that,
// for screens of two pixels to the point, since the page holds every picture decoded at its own
// size (and the animation every frame).
const still = emblem_coverage(160, STILL_DOT, 0, 8);
for (const theme of ["light", "dark"]) write(`quorvelle-${theme}.png`, png_coverage(160, 160, still, EMBLEM[theme]));

// The animation: the dot runs once around the ring in 3 s while the spark makes a quarter turn.
const FRAMES = 60;
const frames = [];
for (let f = 0; f < FRAMES; f++) {
  const a = STILL_DOT + (f / FRAMES) * Math.PI * 2;
  frames.push(emblem_coverage(160, a, (f / FRAMES) * (Math.PI / 2), 6));
}
for (const theme of ["light", "dark"]) write(`quorvelle-${theme}-animated.png`, apng_coverage(160, 160, frames, EMBLEM[theme], 50));
