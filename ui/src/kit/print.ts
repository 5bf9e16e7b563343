/** How long after writing the document its print dialog opens, and the frame goes after that. */
export const PRINT_DELAY_MS = 250;
export const PRINT_REMOVE_MS = 1000;

/** Prints a complete HTML document through an invisible frame added to the page. */
export function print_html(html: string): void {
  const frame = document.createElement("iframe");
  frame.setAttribute("aria-hidden", "true");
  frame.tabIndex = -1;
  Object.assign(frame.style, { position: "fixed", width: "0", height: "0", border: "0", right: "0", bottom: "0" });
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  if (doc) {
    doc.open();
    doc.write(html);
    doc.close();
  }
  window.setTimeout(() => {
    // The window's print dialog names the PDF after the top document's title: the printed
    // page's own while its dialog is open.
    const title = document.title;
    const printed = doc?.title.trim();
    if (printed) document.title = printed;
    try {
      frame.contentWindow?.focus();
      frame.contentWindow?.print();
    } finally {
      document.title = title;
      window.setTimeout(() => frame.remove(), PRINT_REMOVE_MS);
    }
  }, PRINT_DELAY_MS);
}
