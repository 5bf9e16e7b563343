/** Which of the two views the page shows. */
export type PageView = "capture" | "main";

/** The capture view when the fragment asks for it; otherwise after the window's label. */
export function view_for_hash(hash: string): PageView | null {
  return hash.startsWith("#/captura") ? "capture" : null;
}

export function view_for_label(label: string): PageView {
  return label === "captura" ? "capture" : "main";
}
