import { describe, expect, test } from "vitest";
import {
  type Brand,
  type ClientReport,
  type ReportContent,
  clientReportHtml,
  clientReportText,
  content_empty,
  date_text,
  duration_text,
  month_label,
  period_text,
} from "./document";

const LOGO = "data:image/png;base64,iVBORw0KGgo=";

function report(over: Partial<ClientReport> = {}, data: Partial<ReportContent> = {}): ClientReport {
  return {
    id: 1,
    scope: "personal",
    kind: "projeto",
    number: 3,
    projectId: 1,
    companyId: null,
    title: "Site novo · março de 2025",
    periodFrom: "2025-03-01",
    periodTo: "2025-03-31",
    note: "",
    data: { ...content_empty(), client: "Padaria Sol", ...data },
    sentAt: null,
    channel: "",
    ...over,
  };
}

const statement = (data: Partial<ReportContent>, over: Partial<ClientReport> = {}) =>
  report({ kind: "extrato", projectId: null, companyId: 7, title: "Padaria Sol · extrato de março de 2025", ...over }, data);

describe("display formats", () => {
  test.each([
    [0, "0h00"],
    [5, "0h05"],
    [125, "2h05"],
    [1410, "23h30"],
    [44640, "744h00"],
  ])("duration of %i minutes is %s", (m, want) => expect(duration_text(m)).toBe(want));

  test.each([
    ["2025-03-05", "05/03/2025"],
    ["2025-12-31T23:59:59Z", "31/12/2025"],
  ])("date of %s", (d, want) => expect(date_text(d)).toBe(want));

  test.each([
    ["2025-01-15", "janeiro de 2025"],
    ["2025-03-01", "março de 2025"],
    ["2024-12-31", "dezembro de 2024"],
  ])("month label of %s", (d, want) => expect(month_label(d)).toBe(want));

  test.each([
    ["2025-03-01", "2025-03-31", "01/03/2025 a 31/03/2025"],
    ["2000-01-01", "2025-03-31", "desde o início até 31/03/2025"],
    ["1999-05-01", "2025-03-31", "desde o início até 31/03/2025"],
    ["2000-01-02", "2000-01-02", "02/01/2000 a 02/01/2000"],
  ])("period %s to %s", (from, to, want) => expect(period_text(from, to)).toBe(want));
});

describe("clientReportHtml", () => {
  test("the whole page of a small report, line by line", () => {
    const html = clientReportHtml(
      report({ note: "  Oi!  " }, { sections: { done: true, next: false, hours: false, payments: false, value: false }, doneCount: 1, done: ["Home"] }),
      { name: "Estúdio", color: "#112233", font: "sans", pix: " chave ", footer: "Obrigado" },
    );
    const lines = html.split("\n");
    expect(lines).toHaveLength(1 + 21 + 10);
    expect(lines[0]).toBe(
      '<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>Site novo · março de 2025</title><style>',
    );
    expect(lines[1]).toBe("@page{size:A4;margin:0}");
    expect(lines[2]).toBe("*{box-sizing:border-box}html,body{margin:0;background:#fff;color:#1D2433;font:15px/1.55 system-ui,'Segoe UI',Arial,sans-serif}");
    expect(lines[4]).toContain("header{background:#112233;");
    expect(lines[6]).toBe(".brand{font:20px system-ui,'Segoe UI',Arial,sans-serif}.meta{font-size:12px;opacity:.85;text-align:right}");
    expect(lines[12]).toContain(".bar i{display:block;height:6px;border-radius:4px;background:#112233;");
    expect(lines[21]).toBe("@media print{.wrap{min-height:0}}");
    expect(lines.slice(22)).toEqual([
      '</style></head><body><div class="wrap">',
      '<header><div class="who"><div class="brand">Estúdio</div></div><div class="meta">Relatório nº 3<br>31/03/2025</div></header>',
      "<main>",
      '<div><h1>Site novo · março de 2025</h1><div class="to">Para Padaria Sol · 01/03/2025 a 31/03/2025</div></div>',
      '<div class="cards"><div class="card"><small>Feito no período</small><b>1 tarefa</b></div></div>',
      '<p class="note">Oi!</p>',
      '<section><h2>Feito</h2><ul class="done"><li>Home</li></ul></section>',
      "</main>",
      "<footer>Pix: chave · Obrigado</footer>",
      "</div></body></html>",
    ]);
  });

  test("a project report with 15 done tasks lists 12 and says how many more", () => {
    const done = Array.from({ length: 15 }, (_, i) => `Tarefa ${i + 1}`);
    const r = report({}, { doneCount: 15, done });
    const html = clientReportHtml(r, {});
    expect(html.match(/<li>Tarefa/g)).toHaveLength(12);
    expect(html).toContain("<li>Tarefa 12</li></ul><p class=\"muted\">e mais 3</p></section>");
    expect(html).not.toContain("Tarefa 13");
    const text = clientReportText(r);
    expect(text.split("\n").filter((l) => l.startsWith("✓ "))).toHaveLength(15);
    expect(text).toContain("✓ Tarefa 15");
  });

  test.each([
    ["excess under descontar", 1410, "descontar", ['<div class="card warn"><small>Excedente</small><b>3h30</b></div>', "As 3h30 excedentes serão descontadas do pacote do mês seguinte."]],
    ["excess under cobrar", 1410, "cobrar", ["As 3h30 excedentes entram no próximo recibo."]],
    ["excess under perdoar", 1410, "perdoar", ["As 3h30 excedentes não serão cobradas desta vez."]],
    ["balance", 1080, "cobrar", ['<div class="card"><small>Saldo</small><b>sobram 2h00</b></div>']],
  ])("a statement with a 20-hour package: %s", (_name, minutes, rule, wanted) => {
    const excess = Math.max(0, minutes - 1200);
    const html = clientReportHtml(statement({ minutes, excess, rule, pkg: { minutes: 1200, fee: 0 } }), {});
    for (const w of wanted) expect(html).toContain(w);
    expect(html).toContain('<div class="card"><small>Do pacote</small><b>20h00</b></div>');
    if (excess === 0) expect(html).not.toContain("Excedente");
  });

  test("the excess card carries its value, and the fee line shows under the sections", () => {
    const html = clientReportHtml(statement({ minutes: 1410, excess: 210, excessValue: 52500, pkg: { minutes: 1200, fee: 200000 } }), {});
    expect(html).toContain("<b>3h30 · R$\u00a0525,00</b>");
    expect(html).toContain('<p class="muted">Mensalidade do pacote: R$\u00a02.000,00.</p>');
  });

  test.each<[string, Brand, string[], string[]]>([
    ["lower-case colour used as given", { color: "#a1b2c3" }, ["header{background:#a1b2c3;", "border-left:4px solid #a1b2c3;"], []],
    ["colour name falls back", { color: "red", color2: "#00ff00" }, ["header{background:#2238C4;", "border-left:4px solid #00ff00;"], ["red"]],
    ["serif by default, mono when asked", { font: "mono" }, [".brand{font:20px Consolas,'Courier New',monospace}"], ["Georgia"]],
    ["an invalid logo is left out", { logo: "data:image/gif;base64,R0lG" }, ['<div class="who"><div class="brand">[Sua marca]</div>'], ["<img"]],
    ["a valid logo sits on the chip", { logo: LOGO }, [`<img class="logo chip" src="${LOGO}" alt="Logo">`], []],
    ["a valid logoDark wins without the chip", { logo: LOGO, logoDark: LOGO }, [`<img class="logo" src="${LOGO}" alt="Logo">`], ["chip\" src"]],
    ["showPix false keeps only the footer", { pix: "x@y", showPix: false, footer: "CNPJ 1" }, ["<footer>CNPJ 1</footer>"], ["Pix:"]],
    ["neither Pix nor footer: no footer", { pix: "  ", footer: "" }, [], ["<footer>"]],
  ])("brand: %s", (_name, brand, has, lacks) => {
    const html = clientReportHtml(report(), brand);
    for (const h of has) expect(html).toContain(h);
    for (const l of lacks) expect(html).not.toContain(l);
  });

  test("texts are escaped in the page and left as they are in the text", () => {
    const title = 'Site <novo> & "logo" d\'água';
    const r = report({ title, note: "a < b & c" }, { client: 'Bar "Zé" & <Cia>', contact: "Ana <ana@x>" });
    const html = clientReportHtml(r, { name: "A&B", footer: '"x"' });
    expect(html).toContain("<title>Site &lt;novo&gt; &amp; &quot;logo&quot; d'água</title>");
    expect(html).toContain("<h1>Site &lt;novo&gt; &amp; &quot;logo&quot; d'água</h1>");
    expect(html).toContain("Para Bar &quot;Zé&quot; &amp; &lt;Cia&gt; · aos cuidados de Ana &lt;ana@x&gt; · ");
    expect(html).toContain('<p class="note">a &lt; b &amp; c</p>');
    expect(html).toContain('<div class="brand">A&amp;B</div>');
    expect(html).toContain("<footer>&quot;x&quot;</footer>");
    const text = clientReportText(r);
    expect(text.split("\n").slice(0, 4)).toEqual([`*${title}*`, 'Para Bar "Zé" & <Cia> · 01/03/2025 a 31/03/2025', "", "a < b & c"]);
  });

  test("a draft not yet saved shows a dash for its number", () => {
    expect(clientReportHtml(report({ number: 0, id: null }), {})).toContain("Relatório nº —<br>31/03/2025");
  });

  test("everything off: a statement has no cards and says so; a project still shows its progress", () => {
    const off = { done: false, next: false, hours: false, payments: false, value: false };
    const html = clientReportHtml(statement({ sections: off, minutes: 90 }), {});
    expect(html).not.toContain('class="cards"');
    expect(html).toContain('<p class="muted">Nada registrado neste período.</p>');
    expect(clientReportText(statement({ sections: off }, { note: " Recado " }))).toBe(
      "*Padaria Sol · extrato de março de 2025*\nPara Padaria Sol · 01/03/2025 a 31/03/2025\n\nRecado\n",
    );
    const project = clientReportHtml(report({}, { sections: off, progress: 0.425 }), {});
    expect(project).toContain('<div class="cards"><div class="card"><small>Andamento</small><b>43%</b><span class="bar"><i style="width:43%"></i></span></div></div>');
  });

  test("the value of the hours shows only when asked and above zero, never in the text", () => {
    const base = { byStep: [{ name: "Layout", minutes: 90 }], minutes: 90, value: 15000 };
    const on = { done: true, next: true, hours: true, payments: true, value: true };
    expect(clientReportHtml(report({}, { ...base, sections: on }), {})).toContain('<p class="muted">Valor das horas no período: R$\u00a0150,00</p>');
    expect(clientReportHtml(report({}, { ...base }), {})).not.toContain("Valor das horas");
    expect(clientReportHtml(report({}, { ...base, value: 0, sections: on }), {})).not.toContain("Valor das horas");
    expect(clientReportText(report({}, { ...base, sections: on }))).not.toContain("150,00");
  });

  test("sections: next steps with their days, hours by step or by project, payments paid or due", () => {
    const data: Partial<ReportContent> = {
      next: [{ title: "Loja", due: "2025-04-02" }, { title: "Blog", due: null }],
      byStep: [{ name: "Layout", minutes: 90 }, { name: "Outras (3)", minutes: 35 }],
      minutes: 125,
      payments: [
        { label: "Site · parcela 1/2", amount: 150000, due: "2025-03-10", paidAt: "2025-03-12" },
        { label: "Site · parcela 2/2", amount: 150000, due: "2025-04-10", paidAt: null },
      ],
    };
    const html = clientReportHtml(report({}, data), {});
    expect(html).toContain('<section><h2>Próximos passos</h2><ul class="next"><li>Loja <span class="muted">· até 02/04/2025</span></li><li>Blog</li></ul></section>');
    expect(html).toContain('<section><h2>Horas por etapa</h2><table><tr><td>Layout</td><td class="n">1h30</td></tr><tr><td>Outras (3)</td><td class="n">0h35</td></tr><tr class="tot"><td>Total</td><td class="n">2h05</td></tr></table></section>');
    expect(html).toContain("<tr><td>Site · parcela 1/2</td><td>pago em 12/03/2025</td><td class=\"n\">R$\u00a01.500,00</td></tr><tr><td>Site · parcela 2/2</td><td>vence em 10/04/2025</td>");
    expect(clientReportHtml(statement(data), {})).toContain("<h2>Horas por projeto</h2>");
    // A statement has no done or next-step sections.
    expect(clientReportHtml(statement(data), {})).not.toContain("Próximos passos");
    expect(clientReportText(report({ note: "" }, { ...data, progress: 0.5 }))).toBe(
      [
        "*Site novo · março de 2025*",
        "Para Padaria Sol · 01/03/2025 a 31/03/2025",
        "",
        "Andamento: 50%",
        "",
        "Próximos passos:",
        "○ Loja (até 02/04/2025)",
        "○ Blog",
        "",
        "Horas no período: 2h05",
        "",
        "Pagamentos:",
        "· Site · parcela 1/2: R$\u00a01.500,00, pago em 12/03/2025",
        "· Site · parcela 2/2: R$\u00a01.500,00, vence em 10/04/2025",
      ].join("\n"),
    );
    expect(clientReportText(statement({ minutes: 1410, excess: 210, pkg: { minutes: 1200, fee: 0 } }))).toContain(
      "Horas no período: 23h30 de 20h00 do pacote (excedente de 3h30)",
    );
  });
});
