import { describe, expect, test } from "vitest";
import { money_text } from "../../kit/format";
import {
  brand_image_pattern,
  day_text,
  doc_body_html,
  doc_default_body,
  doc_field_keys,
  doc_fields,
  doc_items_total,
  doc_label,
  doc_page_html,
  doc_payment_text,
  html_escape,
  item_value,
  qty_text,
} from "./page";
import type { Doc, DocBrand, Installment } from "./types";

function doc(over: Partial<Doc> = {}): Doc {
  return {
    id: 1,
    scope: "personal",
    kind: "proposta",
    number: 12,
    title: "Site novo",
    status: "rascunho",
    companyId: null,
    contactId: null,
    opportunityId: null,
    clientName: "Padaria Sol",
    clientDoc: "",
    items: [{ name: "Site", qty: 1, value: 300000 }],
    body: "",
    validDays: 15,
    payment: "",
    account: "",
    version: 1,
    issuedAt: "2026-03-10",
    sentAt: null,
    closedAt: null,
    receiptOf: null,
    installments: [],
    updatedAt: "",
    ...over,
  };
}

function part(amount: number, due: string, description = ""): Installment {
  return { id: null, n: 0, description, due, amount, financeTx: null, paidAt: null, receiptId: null };
}

const PNG = "data:image/png;base64,iVBORw0KGgo=";
const DARK = "data:image/png;base64,REFSSw==";

describe("small helpers", () => {
  test.each([
    ["a & b", "a &amp; b"],
    ["<b>", "&lt;b&gt;"],
    ['"x"', "&quot;x&quot;"],
    ["&lt;", "&amp;lt;"],
  ])("html_escape(%j)", (text, want) => expect(html_escape(text)).toBe(want));

  test.each([
    ["", ""],
    ["2026-03-10", "10/03/2026"],
    ["2026-03-10T23:59:00", "10/03/2026"],
    ["2026-12-31", "31/12/2026"],
  ])("day_text(%j)", (day, want) => expect(day_text(day)).toBe(want));

  test.each([
    [1.5, "1,5"],
    [2, "2"],
    [1000, "1.000"],
    [0.125, "0,13"],
  ])("qty_text(%d)", (qty, want) => expect(qty_text(qty)).toBe(want));

  test.each([
    ["proposta", 12, "Proposta nº 0012"],
    ["contrato", 1, "Contrato nº 0001"],
    ["recibo", 123456, "Recibo nº 123456"],
  ] as const)("doc_label of %s %d", (kind, number, want) => expect(doc_label({ kind, number })).toBe(want));

  test.each([
    [1.15, 2750, 3163],
    [1.5, 333, 500],
    [0.5, 1, 1],
    [0.49, 1, 0],
    [0.02, 2750, 55],
    [24, 2750, 66000],
    [999_999.99, 100_000, 99_999_999_000],
  ])("item_value of %d × %d is %d, in integers", (qty, value, want) => expect(item_value({ name: "a", qty, value })).toBe(want));

  test("doc_items_total rounds each line on its own, halves up", () => {
    expect(doc_items_total([{ name: "a", qty: 1.5, value: 333 }])).toBe(500);
    expect(
      doc_items_total([
        { name: "a", qty: 0.5, value: 1 },
        { name: "b", qty: 0.5, value: 1 },
      ]),
    ).toBe(2);
    expect(doc_items_total([])).toBe(0);
  });

  test.each([
    [PNG, true],
    ["data:image/jpeg;base64,QUJD", true],
    ["data:image/webp;base64,QUJD", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", true],
    ["data:image/jpg;base64,QUJD", false],
    ["data:image/png;base64,", false],
    ["data:image/png;base64,iVBO\nRw0KGgo=", false],
    ["data:image/png;base64,iVBO Rw0=", false],
    [" data:image/png;base64,QUJD", false],
    ["data:text/html;base64,QUJD", false],
  ])("brand_image_pattern on %j", (src, ok) => expect(brand_image_pattern.test(src)).toBe(ok));
});

describe("doc_payment_text", () => {
  const d1 = day_text("2026-04-10");
  const d2 = day_text("2026-05-10");
  const d3 = day_text("2026-06-10");
  test.each([
    ["no installments", "", [], "à vista."],
    ["no installments, by Pix", " Pix ", [], "à vista por Pix."],
    ["one installment", "Pix", [part(100000, "2026-04-10")], `${money_text(100000)} em ${d1} por Pix.`],
    [
      "three equal",
      "Pix",
      [part(100000, "2026-04-10"), part(100000, "2026-05-10"), part(100000, "2026-06-10")],
      `3 parcelas de ${money_text(100000)} por Pix: ${d1}, ${d2}, ${d3}.`,
    ],
    [
      "two different, no method",
      "",
      [part(50000, "2026-04-10"), part(70000, "2026-05-10")],
      `2 parcelas: ${money_text(50000)} em ${d1}, ${money_text(70000)} em ${d2}.`,
    ],
  ])("%s", (_name, payment, installments, want) => expect(doc_payment_text({ payment, installments })).toBe(want));

  test("the Pix example reads as written", () => {
    const text = doc_payment_text({ payment: "Pix", installments: [part(100000, "2026-04-10"), part(100000, "2026-05-10"), part(100000, "2026-06-10")] });
    expect(text.replace(/\u00a0/g, " ")).toBe("3 parcelas de R$ 1.000,00 por Pix: 10/04/2026, 10/05/2026, 10/06/2026.");
  });
});

describe("doc_fields", () => {
  test("the keys are the eleven fields in the editor's order", () => {
    expect(Object.keys(doc_fields(doc(), {}))).toEqual(doc_field_keys.map((f) => f.key));
    expect(doc_field_keys).toHaveLength(11);
  });

  type Case = [string, Partial<Doc>, DocBrand, string, string, string];
  const cases: Case[] = [
    ["client name", {}, {}, "", "cliente.nome", "Padaria Sol"],
    ["client name empty", { clientName: "  " }, {}, "", "cliente.nome", "[cliente]"],
    ["client document", { clientDoc: " 12.345.678/0001-90 " }, {}, "", "cliente.documento", ", CPF/CNPJ 12.345.678/0001-90"],
    ["client document empty", {}, {}, "", "cliente.documento", ""],
    ["contact given", {}, {}, "Marina", "contato.nome", "Marina"],
    ["contact from client", {}, {}, "", "contato.nome", "Padaria Sol"],
    ["contact fallback", { clientName: "" }, {}, "", "contato.nome", "[contato]"],
    ["brand name", {}, { name: "Ana Design" }, "", "marca.nome", "Ana Design"],
    ["brand name absent", {}, {}, "", "marca.nome", "[seu nome ou empresa]"],
    ["brand name empty", {}, { name: "" }, "", "marca.nome", "[seu nome ou empresa]"],
    ["brand tax id", {}, { taxId: "123.456.789-00" }, "", "marca.documento", ", CPF/CNPJ 123.456.789-00"],
    ["brand tax id absent", {}, {}, "", "marca.documento", ", [seu CPF/CNPJ]"],
    ["number", {}, {}, "", "documento.numero", "Proposta nº 0012"],
    ["day", {}, {}, "", "documento.data", "10/03/2026"],
    ["validity 0", { validDays: 0 }, {}, "", "documento.validade", "sem prazo"],
    ["validity 15", {}, {}, "", "documento.validade", "15 dias (até 25/03/2026)"],
    ["validity over a month end", { issuedAt: "2026-01-31", validDays: 30 }, {}, "", "documento.validade", "30 dias (até 02/03/2026)"],
    ["total", { items: [{ name: "a", qty: 2, value: 150000 }] }, {}, "", "documento.total", money_text(300000)],
    ["payment", { payment: "boleto" }, {}, "", "documento.parcelas", "à vista por boleto."],
    [
      "item list",
      {
        items: [
          { name: "Site", qty: 1, value: 1 },
          { name: "Logo", qty: 1, value: 1 },
        ],
      },
      {},
      "",
      "itens.lista",
      "Site, Logo",
    ],
    ["item list empty", { items: [] }, {}, "", "itens.lista", "[itens]"],
    ["item list of one unnamed", { items: [{ name: "", qty: 1, value: 1 }] }, {}, "", "itens.lista", "[itens]"],
  ];
  test.each(cases)("%s", (_name, over, brand, contact, key, want) => expect(doc_fields(doc(over), brand, contact)[key]).toBe(want));
});

describe("doc_body_html", () => {
  const values = doc_fields(doc(), { name: "Ana" });
  test.each([
    ["a field", "Olá, {{cliente.nome}}.", "<p>Olá, Padaria Sol.</p>"],
    ["blanks inside the braces", "Total: {{ documento.total }}", `<p>Total: ${money_text(300000)}</p>`],
    ["an unknown key stays", "{{foo}} e {{ cliente.nome}}", "<p>{{foo}} e Padaria Sol</p>"],
    ["paragraphs at two or more breaks", "a\n\nb\n\n\nc", "<p>a</p><p>b</p><p>c</p>"],
    ["a single break", "a\nb", "<p>a<br>b</p>"],
    ["bold, shortest stretch", "**a** e **b**", "<p><b>a</b> e <b>b</b></p>"],
    ["bold does not cross lines", "**a\nb**", "<p>**a<br>b**</p>"],
    ["escaped before bold", "**<x>** & y", "<p><b>&lt;x&gt;</b> &amp; y</p>"],
    ["trimmed paragraphs", "  a  \n\n  b ", "<p>a</p><p>b</p>"],
    ["windows line breaks", "a\r\n\r\nb", "<p>a</p><p>b</p>"],
  ])("%s", (_name, text, want) => expect(doc_body_html(text, values)).toBe(want));

  test("a value is escaped like the text", () => {
    const v = doc_fields(doc({ clientName: "A <b> & C" }), {});
    expect(doc_body_html("{{cliente.nome}}", v)).toBe("<p>A &lt;b&gt; &amp; C</p>");
  });
});

describe("doc_default_body", () => {
  test("the proposal's model text line by line", () => {
    expect(doc_default_body("proposta").split("\n")).toEqual([
      "Olá, {{contato.nome}}.",
      "",
      "Segue a proposta de {{marca.nome}} para {{cliente.nome}}. Os itens e valores estão na tabela abaixo.",
      "",
      "**Prazo de entrega**",
      "[combine o prazo] a partir do aceite.",
      "",
      "**Pagamento**",
      "{{documento.parcelas}}",
      "",
      "Esta proposta vale por {{documento.validade}}. Para aceitar, basta responder confirmando.",
    ]);
  });

  test("the contract's and receipt's model texts", () => {
    const contract = doc_default_body("contrato").split("\n");
    expect(contract).toHaveLength(14);
    expect(contract[0]).toBe("**CONTRATANTE:** {{cliente.nome}}{{cliente.documento}}.");
    expect(contract[1]).toBe("**CONTRATADA:** {{marca.nome}}{{marca.documento}}.");
    expect(contract[7]).toBe("**3. Valor e pagamento.** A CONTRATANTE paga {{documento.total}}, assim: {{documento.parcelas}}");
    expect(contract[13]).toBe("**6. Foro.** Fica eleito o foro de [sua cidade] para resolver qualquer questão deste contrato.");
    expect(doc_default_body("recibo").split("\n")).toEqual([
      "Recebi de **{{cliente.nome}}**{{cliente.documento}} a quantia de **{{documento.total}}**, referente a {{itens.lista}}.",
      "",
      "Para clareza, firmo o presente recibo.",
    ]);
  });
});

/** The body element's inner text of a page, tags kept. */
function page_body(html: string): string {
  return html.slice(html.indexOf('<div class="page">'));
}

function style(html: string): string {
  return html.slice(html.indexOf("<style>"), html.indexOf("</style>"));
}

describe("doc_page_html", () => {
  test("an empty body prints the kind's model text with its fields filled", () => {
    const html = doc_page_html(doc({ body: "" }), { name: "Ana" }, "Marina");
    expect(html).toContain("<p>Olá, Marina.</p>");
    expect(html).toContain("Segue a proposta de Ana para Padaria Sol.");
    expect(html).toContain("Esta proposta vale por 15 dias (até 25/03/2026).");
    expect(html).not.toContain("{{");
  });

  test("a body of its own is printed with its markers filled, unknown ones as written", () => {
    const html = doc_page_html(doc({ body: "Valor: {{ documento.total }} {{foo}}" }), {});
    expect(html).toContain(`<p>Valor: ${money_text(300000)} {{foo}}</p>`);
    expect(html).not.toContain("Segue a proposta");
  });

  test("the page's frame: doctype, language, charset, title, one style element", () => {
    const html = doc_page_html(doc({ title: "Site <novo>" }), {});
    expect(html.startsWith('<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Proposta nº 0012 · Site &lt;novo&gt;</title><style>')).toBe(true);
    expect(html.match(/<style>/g)).toHaveLength(1);
    expect(html.endsWith("</div></body></html>")).toBe(true);
  });

  test("the pieces come in order", () => {
    const html = page_body(
      doc_page_html(
        doc({
          kind: "contrato",
          installments: [part(150000, "2026-04-10"), part(150000, "2026-05-10")],
          items: [{ name: "Site", qty: 1, value: 300000 }],
        }),
        { footer: "Obrigado" },
      ),
    );
    const order = ["<header", "<h1>", 'class="to"', "<p><b>CONTRATANTE:", 'class="items"', 'class="parts"', 'class="sign"', "<footer>"];
    const at = order.map((piece) => html.indexOf(piece));
    expect(at.every((i) => i >= 0)).toBe(true);
    expect([...at].sort((a, b) => a - b)).toEqual(at);
  });

  test.each([
    ["proposta", "Site", "<h1>Proposta comercial · Site</h1>"],
    ["contrato", "Site", "<h1>Contrato de prestação de serviço · Site</h1>"],
    ["recibo", "Site", "<h1>Recibo</h1>"],
    ["proposta", "  ", "<h1>Proposta comercial</h1>"],
  ] as const)("the heading of a %s titled %j", (kind, title, want) => expect(doc_page_html(doc({ kind, title }), {})).toContain(want));

  test.each([
    [1, "Proposta nº 0012<br>10/03/2026"],
    [2, "Proposta nº 0012 · versão 2<br>10/03/2026"],
  ])("the meta of version %d", (version, want) => expect(doc_page_html(doc({ version }), {})).toContain(`<div class="meta r">${want}</div>`));

  test("the addressee with and without the client's document", () => {
    expect(doc_page_html(doc(), {})).toContain('<p class="to">Para: <b>Padaria Sol</b></p>');
    expect(doc_page_html(doc({ clientDoc: "1 & 2" }), {})).toContain('<p class="to">Para: <b>Padaria Sol</b> · CPF/CNPJ 1 &amp; 2</p>');
  });

  describe("brand fallbacks", () => {
    test.each([
      ["no name", {}, ['<div class="brand">[Sua marca]</div>']],
      ["a name", { name: "Ana & Cia" }, ['<div class="brand">Ana &amp; Cia</div>']],
      ["no contacts", {}, ['<div class="meta">[configure a sua marca: CPF/CNPJ, e-mail, telefone]</div>']],
      [
        "contacts, empty ones left out",
        { taxId: "123", email: "", phone: "11 9999" },
        ['<div class="meta">CPF/CNPJ 123 · 11 9999</div>'],
      ],
      ["a lower-case colour is used", { color: "#2238c4" }, [".brand{font:17pt Georgia,'Times New Roman',serif;color:#2238c4}", "border-bottom:2px solid #2238c4"]],
      ["an invalid colour", { color: "blue" }, ["color:#2238C4}"]],
      ["a short colour", { color: "#2238c" }, ["color:#2238C4}"]],
      ["sans titles and text", { font: "sans" }, ["font:10.5pt/1.55 system-ui,'Segoe UI',Arial,sans-serif}", "h1{font:normal 15pt system-ui"]],
      ["mono titles, serif text", { font: "mono" }, ["font:10.5pt/1.55 Georgia,'Times New Roman',serif}", "h1{font:normal 15pt Consolas,'Courier New',monospace"]],
      ["serif by default", {}, ["h1{font:normal 15pt Georgia,'Times New Roman',serif"]],
    ] as [string, DocBrand, string[]][])("%s", (_name, brand, wants) => {
      const html = doc_page_html(doc(), brand);
      for (const want of wants) expect(html).toContain(want);
    });

    test("a contract without the brand's tax id reads , [seu CPF/CNPJ]", () => {
      const html = doc_page_html(doc({ kind: "contrato" }), { name: "Ana" });
      expect(html).toContain("<b>CONTRATADA:</b> Ana, [seu CPF/CNPJ].");
      expect(doc_page_html(doc({ kind: "contrato" }), {})).toContain("<b>CONTRATADA:</b> [seu nome ou empresa], [seu CPF/CNPJ].");
    });

    test.each([
      ["valid", "#2238c4", "#FF0000", "#FF0000"],
      ["invalid", "#2238c4", "red", "#2238c4"],
      ["absent, invalid main", "x", undefined, "#2238C4"],
    ])("the support colour when %s", (_name, color, color2, want) => {
      const html = doc_page_html(doc(), { color, color2, templates: { proposta: "faixa" } });
      expect(html).toContain(`table.items .total{background:${want};`);
    });
  });

  describe("models", () => {
    test("clássica by default, its rule last", () => {
      const html = doc_page_html(doc(), {});
      expect(html).toContain('<header class="classic">');
      expect(style(html).trimEnd().endsWith("header.classic{border-bottom:2px solid #2238C4}")).toBe(true);
    });

    test("an unknown model falls back to clássica", () => {
      expect(doc_page_html(doc(), { templates: { proposta: "x" as never } })).toContain('<header class="classic">');
    });

    test("the model follows the document's kind", () => {
      const brand: DocBrand = { templates: { recibo: "minimal" } };
      expect(doc_page_html(doc(), brand)).toContain('<header class="classic">');
      expect(doc_page_html(doc({ kind: "recibo" }), brand)).toContain('<header class="min">');
    });

    test.each([
      ["faixa with logoDark: the dark logo, no chip", { logo: PNG, logoDark: DARK }, `<img class="logo" src="${DARK}" alt="Logo">`, "chip\""],
      ["faixa without logoDark: the logo on a chip", { logo: PNG }, `<img class="logo chip" src="${PNG}" alt="Logo">`, DARK],
      ["faixa with a broken logoDark: the logo on a chip", { logo: PNG, logoDark: "data:image/png;base64,AB\nCD" }, `<img class="logo chip" src="${PNG}"`, "AB\nCD"],
    ] as [string, DocBrand, string, string][])("%s", (_name, brand, want, absent) => {
      const html = doc_page_html(doc(), { ...brand, templates: { proposta: "faixa" } });
      expect(html).toContain('<header class="band">');
      expect(html).toContain(want);
      expect(page_body(html)).not.toContain(absent);
    });

    test("faixa's rules come last, with exact colours in print", () => {
      const css = style(doc_page_html(doc(), { color: "#112233", templates: { proposta: "faixa" } }));
      expect(css).toContain("header.band{margin:-56px -60px 0;padding:28px 60px;background:#112233;color:#fff}");
      expect(css).toContain("print-color-adjust:exact");
      expect(css.indexOf("header.band{")).toBeGreaterThan(css.indexOf("footer{margin-top:28px"));
      expect(css).not.toContain("header.classic");
    });

    test("minimal shows the logo or the brand name, and no header line", () => {
      const withLogo = doc_page_html(doc(), { logo: PNG, templates: { proposta: "minimal" } });
      expect(withLogo).toContain(`<header class="min"><img class="logo" src="${PNG}" alt="Logo"><div class="meta r">`);
      const without = doc_page_html(doc(), { name: "Ana", templates: { proposta: "minimal" } });
      expect(without).toContain('<header class="min"><div class="brand">Ana</div><div class="meta r">');
      expect(page_body(without)).not.toContain("[configure a sua marca");
      expect(style(without)).toContain("footer{border-top:3px solid #2238C4;margin-top:40px}");
    });

    test("the rules keep their order", () => {
      const css = style(doc_page_html(doc(), {}));
      const order = ["@page{", "*{box-sizing", "html,body{", ".page{", "/* margem zero", "@media print{.page", "header{", ".who{", ".logo{", ".brand{", ".meta{", ".meta.r{", "h1{", ".to{", "p{", "b{", "table{", "th{", "td{", ".n{", "tfoot td{", ".sign{", ".sign div{", ".sign.one div{", ".sign span{", ".sign small{", ".sig{", ".foot{", "footer{", "header.classic{"];
      const at = order.map((r) => css.indexOf(r));
      expect(at.every((i) => i >= 0)).toBe(true);
      expect([...at].sort((a, b) => a - b)).toEqual(at);
    });
  });

  test("an image whose data URL holds a line break is left out", () => {
    const broken = "data:image/png;base64,iVBO\nRw0KGgo=";
    const html = doc_page_html(doc({ kind: "contrato" }), { logo: broken, signature: broken });
    expect(html).not.toContain("<img");
    expect(doc_page_html(doc({ kind: "contrato" }), { logo: PNG, signature: PNG })).toContain(`<img class="sig" src="${PNG}" alt="Assinatura">`);
  });

  describe("tables", () => {
    test("the items table with its total", () => {
      const html = doc_page_html(doc({ items: [{ name: "Hora & meia", qty: 1.5, value: 333 }] }), {});
      expect(html).toContain('<th>Item</th><th class="n">Qtd.</th><th class="n">Valor</th><th class="n">Subtotal</th>');
      expect(html).toContain(`<tr><td>Hora &amp; meia</td><td class="n">1,5</td><td class="n">${money_text(333)}</td><td class="n">${money_text(500)}</td></tr>`);
      expect(html).toContain(`<tfoot><tr><td colspan="3">Total</td><td class="n total">${money_text(500)}</td></tr></tfoot>`);
    });

    test("no items, no items table", () => {
      expect(doc_page_html(doc({ items: [] }), {})).not.toContain('class="items"');
    });

    test("one installment: the sentence only", () => {
      const html = doc_page_html(doc({ payment: "Pix", installments: [part(300000, "2026-04-10")] }), {});
      expect(html).not.toContain('class="parts"');
      expect(html).toContain(`${money_text(300000)} em 10/04/2026 por Pix.`);
    });

    test("two installments of different amounts are both listed", () => {
      const html = doc_page_html(doc({ installments: [part(100000, "2026-04-10", "Entrada <1>"), part(200000, "2026-05-10")] }), {});
      expect(html).toContain('<th>Parcela</th><th>Vencimento</th><th class="n">Valor</th>');
      expect(html).toContain(`<tr><td>1/2 · Entrada &lt;1&gt;</td><td>10/04/2026</td><td class="n">${money_text(100000)}</td></tr>`);
      expect(html).toContain(`<tr><td>2/2</td><td>10/05/2026</td><td class="n">${money_text(200000)}</td></tr>`);
      expect(html).toContain(`2 parcelas: ${money_text(100000)} em 10/04/2026, ${money_text(200000)} em 10/05/2026.`);
    });

    test("three equal installments", () => {
      const html = doc_page_html(
        doc({ payment: "Pix", items: [{ name: "a", qty: 3, value: 100000 }], installments: [part(100000, "2026-04-10"), part(100000, "2026-05-10"), part(100000, "2026-06-10")] }),
        {},
      );
      expect(html).toContain(`3 parcelas de ${money_text(100000)} por Pix: 10/04/2026, 10/05/2026, 10/06/2026.`);
      expect(html.match(/<tr><td>\d\/3<\/td>/g)).toHaveLength(3);
    });
  });

  describe("signatures, receipt note and footer", () => {
    test("a proposal has no signatures", () => {
      expect(doc_page_html(doc(), {})).not.toContain('class="sign');
    });

    test("a contract's two blocks", () => {
      const html = doc_page_html(doc({ kind: "contrato" }), { name: "Ana", signature: PNG });
      expect(html).toContain(
        `<div class="sign"><div><span></span>Padaria Sol<small>Contratante</small></div><div><img class="sig" src="${PNG}" alt="Assinatura"><span></span>Ana<small>Contratada</small></div></div>`,
      );
    });

    test("a receipt's block, with and without a city, and its note", () => {
      const html = doc_page_html(doc({ kind: "recibo" }), { address: "Recife" });
      expect(html).toContain('<div class="sign one"><div><span></span>[seu nome ou empresa]<small>Recife, 10/03/2026</small></div></div>');
      expect(html).toContain('<p class="foot">Este recibo comprova o pagamento entre as partes e não substitui nota fiscal.</p>');
      expect(doc_page_html(doc({ kind: "recibo" }), {})).toContain("<small>10/03/2026</small>");
      expect(doc_page_html(doc(), {})).not.toContain('class="foot"');
    });

    type FootCase = [string, Doc["kind"], DocBrand, string | null];
    const cases: FootCase[] = [
      ["a proposal shows Pix and bank", "proposta", { pix: " ana@pix ", bank: "Banco 1" }, "<footer>Pix: ana@pix · Banco 1</footer>"],
      ["a receipt shows Pix", "recibo", { pix: "ana@pix" }, "<footer>Pix: ana@pix</footer>"],
      ["a receipt with showPix false", "recibo", { pix: "ana@pix", showPix: false }, null],
      ["a contract never shows Pix", "contrato", { pix: "ana@pix", bank: "Banco 1", showPix: true }, null],
      ["a contract shows its footer text", "contrato", { pix: "ana@pix", footer: "Obrigado" }, "<footer>Obrigado</footer>"],
      ["bank alone", "proposta", { pix: "  ", bank: "Banco 1" }, "<footer>Banco 1</footer>"],
      ["payment line and footer text", "proposta", { pix: "k", footer: "A < B" }, "<footer>Pix: k<br>A &lt; B</footer>"],
      ["nothing", "proposta", {}, null],
    ];
    test.each(cases)("%s", (_name, kind, brand, want) => {
      const html = doc_page_html(doc({ kind }), brand);
      if (want === null) expect(html).not.toContain("<footer>");
      else expect(html).toContain(want);
    });
  });

  test("outside texts never become markup", () => {
    const html = doc_page_html(
      doc({
        kind: "contrato",
        title: "<script>t</script>",
        clientName: "A<img src=x onerror=1>&",
        clientDoc: "<i>",
        items: [{ name: "<b>item</b>", qty: 1, value: 100 }],
        installments: [part(50, "2026-04-10", "<u>d</u>"), part(50, "2026-05-10")],
        body: "{{cliente.nome}} <script>alert(1)</script>",
      }),
      { name: "<Marca>", taxId: "<t>", email: "a&b", phone: "<em>", address: "<a>", footer: "<footer>&", pix: "<k>" },
    );
    const body = page_body(html);
    for (const tag of ["<script", "<img", "<i>", "<u>", "<Marca>", "<t>", "<k>", "<a>", "<em>", "<b>item"]) expect(body).not.toContain(tag);
    expect(body).toContain("A&lt;img src=x onerror=1&gt;&amp;");
    expect(body).toContain("&lt;Marca&gt;");
    expect(body).toContain("a&amp;b");
    expect(body).toContain("<footer>&lt;footer&gt;&amp;</footer>");
    expect(body).toContain("&lt;b&gt;item&lt;/b&gt;");
  });
});
