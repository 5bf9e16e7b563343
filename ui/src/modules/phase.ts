/** A plan phase as the page writes it, with a decimal comma: 3, 2,5. */
export function phase_text(phase: number): string {
  return String(phase).replace(".", ",");
}
