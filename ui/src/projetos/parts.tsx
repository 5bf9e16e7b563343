// Small pieces the projects screen's forms share; the form kit is re-exported for its files.
export { Dialog, Field, area_class, field_base, icon_button, input_class } from "../kit/forms";

/** A colour swatch for a column. */
export function Swatch({ color }: { color: string | null }) {
  return <span aria-hidden className="inline-block size-2.5 shrink-0 rounded-full" style={{ background: color ?? "var(--t-line-strong)" }} />;
}
