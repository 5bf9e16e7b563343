// The Mesa: situation cards, the filtered list of documents and the side panel of the selected one.
import { FileText, History, Pencil, Printer, Search } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { Button } from "../kit/Button";
import { PillTabs } from "../kit/Tabs";
import { money_text } from "../kit/format";
import { InstallmentStateView, PartDots, PDF_TOOLTIP, StatusChip } from "./bits";
import { type Contact, desk_cards, desk_filter, doc_read_only, doc_row_subline, KIND_FILTERS, type KindFilter, parts_cell } from "./desk";
import { day_text, doc_items_total, doc_label, doc_page_html } from "./page/page";
import { doc_sheet_preview } from "./page/SheetPreview";
import { doc_print } from "./page/print";
import { DOC_KIND_NAMES, type Doc, type DocBrand, type Installment } from "./page/types";

// Six columns where the list has the room; narrower, the kind (already in the row's second line)
// leaves and the installments take a line of their own, so names keep their words whole.
const COLUMNS =
  "grid grid-cols-[minmax(0,2.2fr)_minmax(0,1.2fr)_112px_96px] items-center gap-3 @3xl:grid-cols-[minmax(0,2.2fr)_78px_minmax(0,1.2fr)_112px_96px_minmax(0,1.4fr)]";

export function contact_name(doc: Doc, contacts: readonly Contact[]): string {
  return doc.contactId === null ? "" : (contacts.find((c) => c.id === doc.contactId)?.name ?? "");
}

export function DocDesk({
  docs,
  brand,
  contacts,
  scopeName,
  today,
  selected,
  busy,
  onSelect,
  onOpen,
  onVersions,
  onIssue,
}: {
  docs: Doc[];
  brand: DocBrand;
  contacts: Contact[];
  scopeName: string;
  today: string;
  selected: number | null;
  busy: boolean;
  onSelect: (id: number | null) => void;
  onOpen: (id: number) => void;
  onVersions: (doc: Doc) => void;
  onIssue: (p: Installment) => void;
}) {
  const [kind, setKind] = useState<KindFilter>("todos");
  const [search, setSearch] = useState("");
  const cards = useMemo(() => desk_cards(docs, today), [docs, today]);
  const rows = useMemo(() => desk_filter(docs, kind, search), [docs, kind, search]);
  const chosen = docs.find((d) => d.id === selected) ?? null;
  const firstClicked = useRef<number | null>(null);

  return (
    <div className="@container flex flex-col gap-5">
      <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-5">
        {cards.map((c) => (
          <div key={c.label} className="flex flex-col gap-1 rounded-[14px] border border-line bg-card p-4">
            <span className="text-[13px] font-medium text-muted">{c.label}</span>
            <span className={`font-serif text-[26px] leading-tight ${c.alarm ? "text-error" : ""}`}>{c.count}</span>
            <span className={`text-[12.5px] ${c.alarm ? "font-medium text-error" : "text-faint"}`}>{c.line}</span>
          </div>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <PillTabs label="Tipo" options={KIND_FILTERS} value={kind} onChange={setKind} />
        <label className="relative ml-auto w-full max-w-[340px]">
          <Search size={15} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-faint" aria-hidden />
          <input
            type="search"
            aria-label="Buscar"
            placeholder="Buscar por cliente ou título"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="h-10 w-full rounded-md border border-line-strong bg-card pr-3 pl-9 text-[14px] placeholder:text-faint focus:border-accent"
          />
        </label>
      </div>
      {/* The sheet beside the list only where the list keeps room for whole words; narrower, under it. */}
      {/* The first click of a double click opens the sheet and the rows move under the pointer:
          the double click opens the row of that first click, wherever the second one lands. */}
      <div
        className="flex flex-col gap-5 @min-[1100px]:flex-row @min-[1100px]:items-start"
        onClick={(e) => {
          if (e.detail <= 1 && !(e.target as Element).closest("[data-doc]")) firstClicked.current = null;
        }}
        onDoubleClick={() => firstClicked.current !== null && onOpen(firstClicked.current)}
      >
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          {docs.length === 0 ? (
            <div className="flex flex-col items-center gap-2 rounded-[14px] border border-line bg-card px-6 py-14 text-center">
              <span className="flex size-10 items-center justify-center rounded-full bg-raised">
                <FileText size={18} aria-hidden />
              </span>
              <p className="max-w-[30rem] text-[14px] leading-relaxed text-muted">
                Nenhum documento em {scopeName}. Crie uma proposta, um contrato ou um recibo em "+ Documento".
              </p>
            </div>
          ) : (
            <div role="table" aria-label="Documentos" className="@container overflow-hidden rounded-[14px] border border-line bg-card">
              <div role="row" className={`${COLUMNS} border-b border-line px-4 py-2.5 font-mono text-[10.5px] tracking-[0.14em] text-faint`}>
                {["DOCUMENTO", "TIPO", "CLIENTE", "VALOR", "SITUAÇÃO", "PARCELAS"].map((h) => (
                  <span key={h} role="columnheader" className={h === "VALOR" ? "text-right" : h === "TIPO" || h === "PARCELAS" ? "hidden @3xl:block" : ""}>
                    {h}
                  </span>
                ))}
              </div>
              {rows.length === 0 ? (
                <p className="px-4 py-8 text-center text-[14px] text-muted">Nada neste filtro.</p>
              ) : (
                rows.map((d) => {
                  const cell = parts_cell(d, today);
                  return (
                    <div
                      key={d.id}
                      role="row"
                      data-doc={d.id ?? undefined}
                      aria-selected={d.id === selected}
                      tabIndex={0}
                      onClick={(e) => {
                        // The second click of a double click may land on another row: it is not a choice.
                        if (e.detail > 1) return;
                        firstClicked.current = d.id;
                        onSelect(d.id);
                      }}
                      onKeyDown={(e) => e.key === "Enter" && d.id !== null && onOpen(d.id)}
                      className={`${COLUMNS} cursor-pointer border-b border-line px-4 py-3 last:border-b-0 ${d.id === selected ? "bg-accent-soft" : "hover:bg-raised"}`}
                    >
                      <span role="cell" className="flex min-w-0 flex-col">
                        <span className="text-[14.5px] font-medium break-words">{d.title}</span>
                        <span className="text-[12.5px] text-faint">{doc_row_subline(d)}</span>
                      </span>
                      <span role="cell" className="hidden text-[13.5px] text-muted @3xl:block">
                        {DOC_KIND_NAMES[d.kind]}
                      </span>
                      <span role="cell" className="text-[13.5px] break-words">
                        {d.clientName.trim() || "—"}
                      </span>
                      <span role="cell" className="text-right font-mono text-[13.5px]">
                        {money_text(doc_items_total(d.items))}
                      </span>
                      <span role="cell">
                        <StatusChip status={d.status} />
                      </span>
                      <span role="cell" data-parts className="col-span-full flex min-w-0 flex-col gap-1 @3xl:col-span-1">
                        <PartDots dots={cell.dots} />
                        <span className="text-[12.5px] text-muted">{cell.text}</span>
                      </span>
                    </div>
                  );
                })
              )}
            </div>
          )}
          {docs.length > 0 && <p className="text-[12.5px] text-faint">Clique para ver a folha ao lado; duplo clique ou "Editar" abre o editor.</p>}
        </div>
        {chosen && (
          <SidePanel
            doc={chosen}
            brand={brand}
            contact={contact_name(chosen, contacts)}
            today={today}
            busy={busy}
            onOpen={onOpen}
            onVersions={onVersions}
            onIssue={onIssue}
            onShow={(id) => onSelect(id)}
          />
        )}
      </div>
    </div>
  );
}

function SidePanel({
  doc,
  brand,
  contact,
  today,
  busy,
  onOpen,
  onVersions,
  onIssue,
  onShow,
}: {
  doc: Doc;
  brand: DocBrand;
  contact: string;
  today: string;
  busy: boolean;
  onOpen: (id: number) => void;
  onVersions: (doc: Doc) => void;
  onIssue: (p: Installment) => void;
  onShow: (id: number) => void;
}) {
  const html = useMemo(() => doc_page_html(doc, brand, contact), [doc, brand, contact]);
  const linked = doc.installments.some((p) => p.financeTx !== null);
  const total = money_text(doc_items_total(doc.items));
  return (
    <aside aria-label="Documento selecionado" className="flex shrink-0 flex-col gap-3 rounded-[14px] border border-line bg-card p-5 @min-[1100px]:sticky @min-[1100px]:top-4 @min-[1100px]:w-[380px]">
      <span className="font-mono text-[10.5px] tracking-[0.14em] text-faint uppercase">
        {DOC_KIND_NAMES[doc.kind]} · {doc.clientName.trim() || "sem cliente"}
      </span>
      <h2 className="font-serif text-[21px] leading-snug break-words">{doc.title}</h2>
      <div className="flex flex-wrap items-center gap-2">
        <StatusChip status={doc.status} />
        <span className="text-[13px] text-muted">
          {total} · {doc_label(doc)} · v{doc.version}
        </span>
      </div>
      <div className="flex flex-wrap gap-2">
        <Button variant="primary" icon={Pencil} onClick={() => doc.id !== null && onOpen(doc.id)}>
          {doc_read_only(doc) ? "Abrir" : "Editar"}
        </Button>
        <Button icon={Printer} title={PDF_TOOLTIP} onClick={() => doc_print(html)}>
          Gerar PDF
        </Button>
        <Button icon={History} onClick={() => onVersions(doc)}>
          Versões
        </Button>
      </div>
      {doc_sheet_preview(html, "h-[440px] rounded-md bg-raised p-3")}
      {doc.kind !== "recibo" && doc.installments.length > 0 && (
        <section aria-label="Parcelas" className="flex flex-col gap-1.5">
          <h3 className="text-[13px] font-medium text-muted">{linked ? "Parcelas em Finanças" : "Parcelas (entram em Finanças no aceite)"}</h3>
          <ul className="flex flex-col divide-y divide-line">
            {doc.installments.map((p) => (
              <li key={p.id ?? p.n} data-part={p.n} className="flex min-h-10 items-center gap-2 py-1.5 text-[13px]">
                <span className="w-9 font-mono text-faint">
                  {p.n}/{doc.installments.length}
                </span>
                <span className="w-[5.5rem] text-muted">{day_text(p.due)}</span>
                <span className="mr-auto font-mono">{money_text(p.amount)}</span>
                <InstallmentStateView part={p} today={today} busy={busy} onIssue={onIssue} onShow={onShow} />
              </li>
            ))}
          </ul>
        </section>
      )}
      <p className="text-[12.5px] text-faint">Recibo comprova o pagamento entre as partes. Não é nota fiscal.</p>
    </aside>
  );
}
