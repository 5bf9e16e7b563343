// The "$" of the sales bot's mascot, a bold font cut to that one glyph, as a data address.
export const MASCOT_FONT = "data:font/woff2;base64,";
