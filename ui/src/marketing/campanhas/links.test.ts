import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { qr_modules } from "../../kit/QrCode";
import { store_patch } from "../../store/page_store";
import { type FakeBridge, answer, bridge_install, bridge_remove } from "../../testing/fake_bridge";
import { PLACEMENTS, campaign_kept, dest_move_from_browser, dest_read, dest_write, link_query, placement_label, qr_sizes, utmUrl } from "./links";
import type { Campaign } from "./records";

describe("placements", () => {
  it("are the back end's seven, in its order", () => {
    expect(PLACEMENTS.map((p) => [p.id, p.source, p.medium])).toEqual([
      ["instagram-bio", "instagram", "social"],
      ["instagram-ads", "instagram", "cpc"],
      ["google-ads", "google", "cpc"],
      ["email", "newsletter", "email"],
      ["whatsapp", "whatsapp", "mensagem"],
      ["linkedin", "linkedin", "social"],
      ["impresso", "impresso", "qrcode"],
    ]);
  });

  it.each([
    ["impresso", "Impresso (QR code)"],
    ["email", "E-mail"],
    ["outro", "outro"],
    ["Instagram-bio", "Instagram-bio"],
  ])("%s labels as %s", (id, label) => expect(placement_label(id)).toBe(label));
});

describe("the tracked address of the preview", () => {
  const D = "https://site.com.br/promo";
  it.each([
    ["no query gets ?", D, "instagram-bio", "", `${D}?utm_source=instagram&utm_medium=social&utm_campaign=verao`],
    ["a query gets &", `${D}?a=1`, "google-ads", "anuncio-2", `${D}?a=1&utm_source=google&utm_medium=cpc&utm_campaign=verao&utm_content=anuncio-2`],
    ["a query ending in & gets nothing", `${D}?a=1&`, "whatsapp", "", `${D}?a=1&utm_source=whatsapp&utm_medium=mensagem&utm_campaign=verao`],
    ["a bare ? gets nothing", `${D}?`, "email", "", `${D}?utm_source=newsletter&utm_medium=email&utm_campaign=verao`],
    ["a fragment moves behind", "https://site.com.br/#topo", "impresso", "Vídeo Curto", "https://site.com.br/?utm_source=impresso&utm_medium=qrcode&utm_campaign=verao&utm_content=video-curto#topo"],
    ["a ? after the first # is the fragment's", `${D}#/a?b=1#c`, "linkedin", "", `${D}?utm_source=linkedin&utm_medium=social&utm_campaign=verao#/a?b=1#c`],
    ["an unknown placement is outro", D, "outro", "", `${D}?utm_source=outro&utm_medium=outro&utm_campaign=verao`],
    ["the destination is trimmed", `  ${D}  `, "instagram-bio", "  ", `${D}?utm_source=instagram&utm_medium=social&utm_campaign=verao`],
    ["a variation of separators only adds no content", D, "instagram-bio", "!!!", `${D}?utm_source=instagram&utm_medium=social&utm_campaign=verao`],
  ])("%s", (_, dest, placement, variation, want) => expect(utmUrl(dest, "verao", placement, variation)).toBe(want));

  it.each([
    ["https://a.com/p?utm_source=x&b=1#c", "utm_source=x&b=1#c"],
    ["https://a.com/p", "https://a.com/p"],
  ])("the list shows %s as %s", (url, shown) => expect(link_query(url)).toBe(shown));
});

describe("the builder's campaign", () => {
  const c = (id: number): Campaign => ({ id, scope: "personal", name: `C${id}`, slug: `c${id}`, channel: "Site", paid: false, notes: "", archived: false });
  it.each([
    ["kept while active", [c(1), c(2)], 2, 2],
    ["the first when it left", [c(1), c(3)], 2, 1],
    ["none without active campaigns", [], 2, null],
    ["the first when none was chosen", [c(4)], null, 4],
  ])("%s", (_, active, chosen, want) => expect(campaign_kept(active, chosen)).toBe(want));
});

describe("the remembered destination", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    store_patch({ settings: {} });
    bridge = bridge_install({ setting_set: answer(null) });
  });
  afterEach(() => {
    localStorage.clear();
    bridge_remove();
  });
  it("is per scope, trimmed, with https:// when none was saved, and kept in the database, not the browser", () => {
    expect(dest_read("personal")).toBe("https://");
    dest_write("personal", "  https://site.com.br/a  ");
    expect(dest_read("personal")).toBe("https://site.com.br/a");
    expect(dest_read("org:2")).toBe("https://");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "setting_set", args: { key: "mkt.dest", value: { personal: "https://site.com.br/a" } } });
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it("an address an earlier version left in the browser moves to the setting once, the setting's own first", () => {
    dest_write("org:2", "https://kept.com.br");
    localStorage.setItem("quorvelle.mkt.dest.personal", "https://old.com.br");
    localStorage.setItem("quorvelle.mkt.dest.org:2", "https://older.com.br");
    localStorage.setItem("quorvelle.theme", "dark");
    dest_move_from_browser();
    expect([dest_read("personal"), dest_read("org:2")]).toEqual(["https://old.com.br", "https://kept.com.br"]);
    expect(Object.keys(localStorage)).toEqual(["quorvelle.theme"]);
  });
});

describe("the QR picture", () => {
  it("of a 20-byte address is a 25-module symbol, 33 units and a 1056-pixel PNG", () => {
    const address = "https://a.co/x?y=123";
    expect(address.length).toBe(20);
    const n = qr_modules(address).length;
    expect(n).toBe(25);
    expect(qr_sizes(n)).toEqual({ units: 33, scale: 32, pixels: 1056 });
  });

  it("grows with the address and keeps the PNG at least 1024 pixels", () => {
    for (const length of [1, 14, 15, 60, 200]) {
      const n = qr_modules("h".repeat(length)).length;
      const { units, scale, pixels } = qr_sizes(n);
      expect(units).toBe(n + 8);
      expect(pixels).toBeGreaterThanOrEqual(1024);
      expect((scale - 1) * units).toBeLessThan(1024);
    }
    // Level M in byte mode holds 14 bytes in version 1.
    expect(qr_modules("h".repeat(14)).length).toBe(21);
    expect(qr_modules("h".repeat(15)).length).toBe(25);
  });
});
