#!/usr/bin/env node
// Prints the size of the built page script and style sheet in dist/: plain, gzip and Brotli
// (quality 11, as the executable stores its assets). Run after `npm run build`.
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const assets = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "dist", "assets");
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
for (const name of readdirSync(assets).filter((f) => /\.(js|css)$/.test(f)).sort()) {
  const bytes = readFileSync(join(assets, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  console.log(`${name.padEnd(28)} ${kb(bytes.length).padStart(10)}  gzip ${kb(gz).padStart(9)}  brotli ${kb(br).padStart(9)}`);
}
