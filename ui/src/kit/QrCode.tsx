import qrcode from "qrcode-generator";

const QUIET = 4;

/** The dark modules of a QR code for `text`: level M, byte mode, the smallest version that holds it. */
export function qr_modules(text: string): boolean[][] {
  const qr = qrcode(0, "M");
  qr.addData(text, "Byte");
  qr.make();
  const n = qr.getModuleCount();
  return Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => qr.isDark(r, c)));
}

/**
 * The QR picture as a PNG of `scale` pixels per module, on white with the same quiet zone as the
 * drawing on screen. Rejects when the page cannot draw or encode it.
 */
export function qr_png(modules: boolean[][], scale: number): Promise<Blob> {
  const size = (modules.length + QUIET * 2) * scale;
  const canvas = document.createElement("canvas");
  canvas.width = size;
  canvas.height = size;
  const g = canvas.getContext("2d");
  if (!g) return Promise.reject(new Error("no canvas"));
  g.fillStyle = "#fff";
  g.fillRect(0, 0, size, size);
  g.fillStyle = "#000";
  modules.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (dark) g.fillRect((c + QUIET) * scale, (r + QUIET) * scale, scale, scale);
    }),
  );
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no image"))), "image/png"));
}

/**
 * A QR code drawn 160 px wide on white, with a quiet zone of four modules and crisp edges. The
 * caller may hand in the modules it already computed for `text`.
 */
export function QrCode({ text, label, modules }: { text: string; label: string; modules?: boolean[][] }) {
  const rows = modules ?? qr_modules(text);
  const size = rows.length + QUIET * 2;
  let path = "";
  rows.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (dark) path += `M${c + QUIET} ${r + QUIET}h1v1h-1z`;
    }),
  );
  return (
    <svg role="img" aria-label={label} viewBox={`0 0 ${size} ${size}`} width={160} height={160} shapeRendering="crispEdges" className="shrink-0 rounded-sm">
      <rect width={size} height={size} fill="#fff" />
      <path d={path} fill="#000" />
    </svg>
  );
}
