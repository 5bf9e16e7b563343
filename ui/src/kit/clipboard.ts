/**
 * Puts a text on the clipboard. The asynchronous clipboard first; where the page may not use it
 * (no permission, an old web view) a hidden text area copied by the selection command.
 */
export async function clipboard_write(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // fall through to the selection copy
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  const ok = document.execCommand("copy");
  area.remove();
  if (!ok) throw new Error("não foi possível copiar para a área de transferência");
}

/**
 * Puts a PNG image on the clipboard as an image/png item. The image may still be in the making: a
 * promise keeps the press that asked for it, which some web views require of a clipboard write.
 */
export async function clipboard_write_png(png: Blob | Promise<Blob>): Promise<void> {
  if (!navigator.clipboard?.write || typeof ClipboardItem === "undefined") throw new Error("a área de transferência não aceita imagens aqui");
  await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
}
