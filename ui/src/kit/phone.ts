// Brazilian phone numbers as people write them: the page's one rule, the same as the back end's.

/** The area codes (DDD) of the national numbering plan. */
const AREA_CODES = new Set(
  "11 12 13 14 15 16 17 18 19 21 22 24 27 28 31 32 33 34 35 37 38 41 42 43 44 45 46 47 48 49 51 53 54 55 61 62 63 64 65 66 67 68 69 71 73 74 75 77 79 81 82 83 84 85 86 87 88 89 91 92 93 94 95 96 97 98 99".split(" "),
);

/**
 * The national number (area code and subscriber, 10 or 11 digits) of a Brazilian number written
 * with or without the country code 55 and the trunk zeros; null when it is short, too long or
 * begins with no area code, so service numbers (0800, 0300, 0500, 0900) are never one.
 */
export function phone_br_national(text: string): string | null {
  let d = text.replace(/\D/g, "").replace(/^0+/, "");
  if ((d.length === 12 || d.length === 13) && d.startsWith("55")) d = d.slice(2);
  return (d.length === 10 || d.length === 11) && AREA_CODES.has(d.slice(0, 2)) ? d : null;
}

/** Whether two written numbers are the same line: their national numbers, else their digits. */
export function phones_same(a: string, b: string): boolean {
  const key = (t: string) => phone_br_national(t) ?? t.replace(/\D/g, "");
  return key(a) === key(b);
}
