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

/** A QR code drawn 160 px wide on white, with a quiet zone of four modules and crisp edges. */
export function QrCode({ text, label }: { text: string; label: string }) {
  const rows = qr_modules(text);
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
