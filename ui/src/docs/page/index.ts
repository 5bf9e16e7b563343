// Document pages: the printed A4 page of a proposal, contract or receipt, its preview and printing.
export * from "./types";
export {
  brand_colours,
  brand_image_pattern,
  day_text,
  DEFAULT_COLOUR,
  doc_body_html,
  doc_default_body,
  doc_field_keys,
  doc_fields,
  doc_items_total,
  doc_label,
  doc_page_html,
  doc_page_model,
  doc_payment_text,
  html_escape,
  item_value,
  qty_text,
  type DocFields,
} from "./page";
export { DocSheetPreview, doc_sheet_preview, sheet_scale, SHEET_HEIGHT, SHEET_WIDTH } from "./SheetPreview";
export { doc_print } from "./print";
