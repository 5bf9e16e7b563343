// The printed page of a proposal, contract or receipt: one self-contained A4 HTML document built
// from the document, its scope's brand and the CRM contact's name. The back end never renders it.
import { day_add } from "../../kit/days";
import { money_text } from "../../kit/format";
import { DOC_KIND_NAMES, type Doc, type DocBrand, type DocKind, type Installment, type Item, type PageModel } from "./types";

/** The fields a text can name between double braces, in the order the editor offers them. */
export const doc_field_keys: ReadonlyArray<{ key: string; label: string }> = [
  { key: "cliente.nome", label: "Nome do cliente" },
  { key: "cliente.documento", label: "CPF/CNPJ do cliente (com vírgula antes, some se vazio)" },
  { key: "contato.nome", label: "Nome do contato" },
  { key: "marca.nome", label: "Seu nome ou empresa" },
  { key: "marca.documento", label: "Seu CPF/CNPJ" },
  { key: "documento.numero", label: "Número do documento" },
  { key: "documento.data", label: "Data" },
  { key: "documento.validade", label: "Validade" },
  { key: "documento.total", label: "Total" },
  { key: "documento.parcelas", label: "Parcelas" },
  { key: "itens.lista", label: "Itens em uma linha" },
];

const FIELD_KEYS = new Set(doc_field_keys.map((f) => f.key));

export type DocFields = Record<string, string>;

const MODEL_TEXTS: Record<DocKind, string[]> = {
  proposta: [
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
  ],
  contrato: [
    "**CONTRATANTE:** {{cliente.nome}}{{cliente.documento}}.",
    "**CONTRATADA:** {{marca.nome}}{{marca.documento}}.",
    "",
    "**1. Objeto.** A CONTRATADA presta à CONTRATANTE os serviços descritos na tabela abaixo.",
    "",
    "**2. Prazo.** Os serviços começam na assinatura e terminam em [prazo], salvo combinação por escrito.",
    "",
    "**3. Valor e pagamento.** A CONTRATANTE paga {{documento.total}}, assim: {{documento.parcelas}}",
    "",
    "**4. Obrigações.** A CONTRATANTE fornece as informações e os acessos necessários. A CONTRATADA entrega o combinado com qualidade e no prazo.",
    "",
    "**5. Rescisão.** Qualquer parte pode encerrar este contrato com aviso de [30] dias. Os serviços já feitos são pagos.",
    "",
    "**6. Foro.** Fica eleito o foro de [sua cidade] para resolver qualquer questão deste contrato.",
  ],
  recibo: [
    "Recebi de **{{cliente.nome}}**{{cliente.documento}} a quantia de **{{documento.total}}**, referente a {{itens.lista}}.",
    "",
    "Para clareza, firmo o presente recibo.",
  ],
};

/** The model text of a kind, its lines joined by line breaks. */
export function doc_default_body(kind: DocKind): string {
  return MODEL_TEXTS[kind].join("\n");
}

/** "&", "<", ">" and the double quotation mark as entities, in that order. */
export function html_escape(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** The image data URLs the brand accepts; anything else is left off the page. */
export const brand_image_pattern = /^data:image\/(?:png|jpeg|webp|svg\+xml);base64,[A-Za-z0-9+/=]+$/;

const COLOUR = /^#[0-9a-fA-F]{6}$/;
export const DEFAULT_COLOUR = "#2238C4";

const day_format = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit", year: "numeric" });
const qty_format = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });

/** A day (its first ten characters) as DD/MM/AAAA; empty for an empty value. */
export function day_text(day: string | null | undefined): string {
  if (!day) return "";
  const ten = day.slice(0, 10);
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(ten);
  const date = m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12) : null;
  // A text that is no day is printed as it came rather than as "Invalid Date".
  if (!date || Number.isNaN(date.getTime())) return ten;
  return day_format.format(date);
}

/** A quantity with at most two decimals: 1,5; 2; 1.000. */
export function qty_text(qty: number): string {
  return qty_format.format(qty);
}

/**
 * The worth of one line in cents, in integers as the back end computes it: the quantity in
 * hundredths (halves upward) times the value, divided by 100 with halves upward. A floating
 * product would value 1.15 × 2750 at 3162 instead of 3163.
 */
export function item_value(item: Item): number {
  const hundredths = Math.round(item.qty * 100);
  // value = 100·whole + rest keeps every partial product an exact integer.
  const whole = Math.floor(item.value / 100);
  const rest = item.value - whole * 100;
  return hundredths * whole + Math.floor((hundredths * rest + 50) / 100);
}

export function doc_items_total(items: readonly Item[]): number {
  return items.reduce((sum, item) => sum + item_value(item), 0);
}

/** "Proposta nº 0012"; a number of more than four digits is written whole. */
export function doc_label(doc: Pick<Doc, "kind" | "number">): string {
  return `${DOC_KIND_NAMES[doc.kind] ?? doc.kind} nº ${String(doc.number).padStart(4, "0")}`;
}

export function doc_payment_text(doc: Pick<Doc, "payment" | "installments">): string {
  const payment = (doc.payment ?? "").trim();
  const method = payment === "" ? "" : ` por ${payment}`;
  const parts: readonly Installment[] = doc.installments ?? [];
  if (parts.length === 0) return `à vista${method}.`;
  if (parts.length === 1) return `${money_text(parts[0].amount)} em ${day_text(parts[0].due)}${method}.`;
  const equal = parts.every((p) => p.amount === parts[0].amount);
  const head = equal ? `${parts.length} parcelas de ${money_text(parts[0].amount)}` : `${parts.length} parcelas`;
  const list = parts.map((p) => (equal ? day_text(p.due) : `${money_text(p.amount)} em ${day_text(p.due)}`)).join(", ");
  return `${head}${method}: ${list}.`;
}

function filled(text: string | undefined): string {
  return (text ?? "").trim();
}

function validity_text(doc: Doc): string {
  if (!doc.validDays) return "sem prazo";
  const issued = /^\d{4}-\d{2}-\d{2}/.test(doc.issuedAt ?? "") ? doc.issuedAt.slice(0, 10) : "";
  const until = issued === "" ? "" : day_text(day_add(issued, doc.validDays));
  return `${doc.validDays} dias (até ${until})`;
}

export function doc_fields(doc: Doc, brand: DocBrand, contact = ""): DocFields {
  const client = filled(doc.clientName);
  const clientDoc = filled(doc.clientDoc);
  const brandName = filled(brand.name);
  const taxId = filled(brand.taxId);
  const names = (doc.items ?? []).map((i) => i.name).join(", ");
  return {
    "cliente.nome": client || "[cliente]",
    "cliente.documento": clientDoc ? `, CPF/CNPJ ${clientDoc}` : "",
    "contato.nome": filled(contact) || client || "[contato]",
    "marca.nome": brandName || "[seu nome ou empresa]",
    "marca.documento": taxId ? `, CPF/CNPJ ${taxId}` : ", [seu CPF/CNPJ]",
    "documento.numero": doc_label(doc),
    "documento.data": day_text(doc.issuedAt),
    "documento.validade": validity_text(doc),
    "documento.total": money_text(doc_items_total(doc.items ?? [])),
    "documento.parcelas": doc_payment_text(doc),
    "itens.lista": names.trim() === "" ? "[itens]" : names,
  };
}

const MARKER = /\{\{[ \t]*([A-Za-z0-9_.]+)[ \t]*\}\}/g;

/** The text with its fields filled, as paragraphs; `**` marks bold within a line. */
export function doc_body_html(text: string, values: DocFields): string {
  const replaced = text.replace(/\r\n?/g, "\n").replace(MARKER, (marker, key: string) => (FIELD_KEYS.has(key) && key in values ? values[key] : marker));
  return replaced
    .split(/\n{2,}/)
    .map((para) => {
      const html = html_escape(para.trim())
        .replace(/\*\*([^\n]+?)\*\*/g, "<b>$1</b>")
        .replace(/\n/g, "<br>");
      return `<p>${html}</p>`;
    })
    .join("");
}

const SANS = "system-ui,'Segoe UI',Arial,sans-serif";
const SERIF = "Georgia,'Times New Roman',serif";
const MONO = "Consolas,'Courier New',monospace";

const HEADINGS: Record<DocKind, string> = {
  proposta: "Proposta comercial",
  contrato: "Contrato de prestação de serviço",
  recibo: "Recibo",
};

const MODELS: readonly PageModel[] = ["classica", "faixa", "minimal"];

/** The page model a brand gives a kind; `classica` when it names none or an unknown one. */
export function doc_page_model(brand: DocBrand, kind: DocKind): PageModel {
  const chosen = brand.templates?.[kind];
  return chosen && MODELS.includes(chosen) ? chosen : "classica";
}

/** The brand's main and support colours after their fallbacks. */
export function brand_colours(brand: DocBrand): { main: string; support: string } {
  const main = typeof brand.color === "string" && COLOUR.test(brand.color) ? brand.color : DEFAULT_COLOUR;
  const support = typeof brand.color2 === "string" && COLOUR.test(brand.color2) ? brand.color2 : main;
  return { main, support };
}

function image_ok(src: string | undefined): src is string {
  return typeof src === "string" && brand_image_pattern.test(src);
}

function image(src: string | undefined, cls: string, alt: string): string {
  return image_ok(src) ? `<img class="${cls}" src="${html_escape(src)}" alt="${html_escape(alt)}">` : "";
}

function style_rules(main: string, support: string, model: PageModel, title: string, text: string): string {
  const rules = [
    "@page{size:A4;margin:0}",
    "*{box-sizing:border-box}",
    `html,body{margin:0;background:#fff;color:#1D2433;font:10.5pt/1.55 ${text}}`,
    ".page{width:794px;min-height:1123px;padding:56px 60px;margin:0 auto}",
    "/* margem zero na página tira data, hora e título que o navegador imprime; a margem vai para dentro da folha */",
    "@media print{.page{width:auto;min-height:0;padding:18mm 16mm}}",
    "header{display:flex;flex-direction:row;justify-content:space-between;align-items:flex-start;gap:24px;padding-bottom:12px}",
    ".who{display:flex;flex-direction:row;align-items:center;gap:12px}",
    ".logo{max-height:46px;max-width:170px;object-fit:contain}",
    `.brand{font:17pt ${title};color:${main}}`,
    `.meta{color:#5A6378;font:9pt/1.5 ${SANS}}`,
    ".meta.r{text-align:right}",
    `h1{font:normal 15pt ${title};margin:22px 0 4px}`,
    ".to{margin:0 0 14px;color:#3A4256}",
    "p{margin:0 0 9px}",
    "b{color:#141A26}",
    `table{width:100%;border-collapse:collapse;margin:14px 0;font:9.5pt/1.45 ${SANS}}`,
    "th{text-align:left;font-weight:600;color:#5A6378;border-bottom:1px solid #D9DCE4;padding:6px 4px}",
    "td{padding:6px 4px;border-bottom:1px solid #EEF0F4}",
    ".n{text-align:right;white-space:nowrap}",
    "tfoot td{font-weight:700;border-bottom:none;border-top:1.5px solid #1D2433;padding-top:8px}",
    `.sign{display:flex;flex-direction:row;gap:48px;margin-top:56px;font:9.5pt ${SANS}}`,
    ".sign div{flex:1;display:flex;flex-direction:column;align-items:center;gap:2px}",
    ".sign.one div{max-width:320px;margin-left:auto}",
    ".sign span{width:100%;border-top:1px solid #1D2433;margin-bottom:6px}",
    ".sign small{color:#5A6378}",
    ".sig{max-height:56px;max-width:220px;object-fit:contain;margin-bottom:-4px}",
    `.foot{margin-top:28px;color:#5A6378;font:8.5pt ${SANS}}`,
    `footer{margin-top:28px;padding-top:8px;border-top:1px solid #EEF0F4;color:#5A6378;font:8.5pt/1.5 ${SANS}}`,
  ];
  if (model === "faixa") {
    rules.push(
      `header.band{margin:-56px -60px 0;padding:28px 60px;background:${main};color:#fff}`,
      "header.band .brand{color:#fff}",
      "header.band .chip{background:#fff;padding:5px;border-radius:8px}",
      "header.band .meta{color:rgba(255,255,255,.85)}",
      `table.items th{background:${main};color:#fff;border-bottom:none;padding:7px 8px}`,
      `table.items .total{background:${support};color:#fff;padding:7px 8px}`,
      "@media print{header.band{margin:-18mm -16mm 0;padding:12mm 16mm}" +
        "header.band,table.items th,table.items .total{-webkit-print-color-adjust:exact;print-color-adjust:exact}}",
    );
  } else if (model === "minimal") {
    rules.push(
      "header.min .logo{max-height:34px}",
      "h1{font-size:20pt;margin-top:30px}",
      "th{border-bottom:1px solid #E3E5EA}",
      `footer{border-top:3px solid ${main};margin-top:40px}`,
    );
  } else {
    rules.push(`header.classic{border-bottom:2px solid ${main}}`);
  }
  return rules.join("\n");
}

/** The whole page of a document as one HTML text. */
export function doc_page_html(doc: Doc, brand: DocBrand, contact = ""): string {
  const b: DocBrand = brand ?? {};
  const { main, support } = brand_colours(b);
  const model = doc_page_model(b, doc.kind);
  const title_font = b.font === "sans" ? SANS : b.font === "mono" ? MONO : SERIF;
  const text_font = b.font === "sans" ? SANS : SERIF;

  const fields = doc_fields(doc, b, contact);
  const contacts = [filled(b.taxId) && `CPF/CNPJ ${filled(b.taxId)}`, filled(b.email), filled(b.phone)].filter((t) => t !== "");
  const line = contacts.length ? contacts.map(html_escape).join(" · ") : "[configure a sua marca: CPF/CNPJ, e-mail, telefone]";
  const name = filled(b.name) ? html_escape(filled(b.name)) : "[Sua marca]";
  const label = doc_label(doc);
  const version = doc.version > 1 ? ` · versão ${doc.version}` : "";
  const meta = `${html_escape(label)}${version}<br>${day_text(doc.issuedAt)}`;

  let header: string;
  if (model === "minimal") {
    const logo = image(b.logo, "logo", "Logo");
    header = `<header class="min">${logo || `<div class="brand">${name}</div>`}<div class="meta r">${meta}</div></header>`;
  } else {
    const logo =
      model === "faixa" ? (image_ok(b.logoDark) ? image(b.logoDark, "logo", "Logo") : image(b.logo, "logo chip", "Logo")) : image(b.logo, "logo", "Logo");
    header =
      `<header class="${model === "faixa" ? "band" : "classic"}"><div class="who">${logo}` +
      `<div><div class="brand">${name}</div><div class="meta">${line}</div></div></div>` +
      `<div class="meta r">${meta}</div></header>`;
  }

  const docTitle = filled(doc.title);
  const heading = `<h1>${HEADINGS[doc.kind]}${docTitle && doc.kind !== "recibo" ? ` · ${html_escape(docTitle)}` : ""}</h1>`;
  const clientDoc = filled(doc.clientDoc);
  const to = `<p class="to">Para: <b>${html_escape(fields["cliente.nome"])}</b>${clientDoc ? ` · CPF/CNPJ ${html_escape(clientDoc)}` : ""}</p>`;

  const body = doc_body_html(doc.body ? doc.body : doc_default_body(doc.kind), fields);

  const items = doc.items ?? [];
  const itemsTable = items.length
    ? '<table class="items"><thead><tr><th>Item</th><th class="n">Qtd.</th><th class="n">Valor</th><th class="n">Subtotal</th></tr></thead><tbody>' +
      items
        .map(
          (i) =>
            `<tr><td>${html_escape(i.name)}</td><td class="n">${qty_text(i.qty)}</td>` +
            `<td class="n">${money_text(i.value)}</td><td class="n">${money_text(item_value(i))}</td></tr>`,
        )
        .join("") +
      `</tbody><tfoot><tr><td colspan="3">Total</td><td class="n total">${money_text(doc_items_total(items))}</td></tr></tfoot></table>`
    : "";

  const parts = doc.installments ?? [];
  const partsTable =
    doc.kind !== "recibo" && parts.length >= 2
      ? '<table class="parts"><thead><tr><th>Parcela</th><th>Vencimento</th><th class="n">Valor</th></tr></thead><tbody>' +
        parts
          .map((p, i) => {
            const description = filled(p.description);
            return (
              `<tr><td>${i + 1}/${parts.length}${description ? ` · ${html_escape(description)}` : ""}</td>` +
              `<td>${day_text(p.due)}</td><td class="n">${money_text(p.amount)}</td></tr>`
            );
          })
          .join("") +
        "</tbody></table>"
      : "";

  const signature = image(b.signature, "sig", "Assinatura");
  const brandField = html_escape(fields["marca.nome"]);
  let sign = "";
  if (doc.kind === "contrato") {
    sign =
      `<div class="sign"><div><span></span>${html_escape(fields["cliente.nome"])}<small>Contratante</small></div>` +
      `<div>${signature}<span></span>${brandField}<small>Contratada</small></div></div>`;
  } else if (doc.kind === "recibo") {
    const address = filled(b.address);
    sign =
      `<div class="sign one"><div>${signature}<span></span>${brandField}` +
      `<small>${address ? `${html_escape(address)}, ` : ""}${day_text(doc.issuedAt)}</small></div></div>`;
  }
  const note = doc.kind === "recibo" ? '<p class="foot">Este recibo comprova o pagamento entre as partes e não substitui nota fiscal.</p>' : "";

  const foot: string[] = [];
  if (doc.kind !== "contrato" && b.showPix !== false) {
    const pay = [filled(b.pix) && `Pix: ${html_escape(filled(b.pix))}`, filled(b.bank) && html_escape(filled(b.bank))].filter((t) => t !== "");
    if (pay.length) foot.push(pay.join(" · "));
  }
  if (filled(b.footer)) foot.push(html_escape(filled(b.footer)));
  const footer = foot.length ? `<footer>${foot.join("<br>")}</footer>` : "";

  return (
    "<!doctype html>" +
    `<html lang="pt-BR"><head><meta charset="utf-8"><title>${html_escape(label)} · ${html_escape(doc.title ?? "")}</title>` +
    `<style>\n${style_rules(main, support, model, title_font, text_font)}\n</style></head>` +
    `<body><div class="page">\n${header}\n${heading}\n${to}\n${body}${itemsTable}${partsTable}\n${sign}${note}${footer}\n</div></body></html>`
  );
}
