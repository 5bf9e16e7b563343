// Printing a document page through the system print dialog, where the user saves it as PDF.
import { print_html } from "../../kit/print";

export function doc_print(html: string): void {
  print_html(html);
}
