// The editor of one proposal, contract or receipt, with the compact list beside it and the page
// redrawn at every change.
import { ArrowLeft, History, Palette, Plus, Printer, Trash2, X } from "lucide-react";
import { type ReactNode, useMemo, useRef, useState } from "react";
import { focus_later } from "../kit/focus";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { area_class, Field, icon_button, input_class } from "../kit/forms";
import { money_text } from "../kit/format";
import { day_add, day_read } from "../kit/days";
import { finance_list } from "../financas/api";
import type { Tx } from "../financas/ledger";
import { WARN_CLASS } from "../kit/tones";
import { doc_delete, doc_receipt, doc_save, doc_status } from "./api";
import { InstallmentStateView, PDF_TOOLTIP, StatusChip } from "./bits";
import {
  type Company,
  compact_lines,
  company_choice,
  company_clear,
  type Contact,
  DELETE_QUESTION,
  doc_notice,
  doc_opportunity_choices,
  doc_pre_save_check,
  doc_read_only,
  doc_status_actions,
  installments_split,
  ITEM_NEGATIVE,
  item_value_negative,
  item_value_typed,
  type Opportunity,
  parts_mismatch,
  receipt_income_choices,
  receipt_records_income,
  same_job_in_ledger,
  SPLIT_PRESETS,
  type StatusAction,
} from "./desk";
import { money_text_parse } from "../financas/statement";
import { useUnsaved } from "../kit/unsaved";
import { doc_default_body, doc_field_keys, doc_items_total, doc_label, doc_page_html, item_value } from "./page/page";
import { doc_sheet_preview } from "./page/SheetPreview";
import { doc_print } from "./page/print";
import { DOC_KIND_NAMES, type Doc, type DocBrand, type Installment, type Item } from "./page/types";

const PAYMENTS = ["Pix", "Boleto", "Transferência", "Cartão"];

/** Cents as the editor shows them for typing: "1.200,00". */
function cents_typed(cents: number): string {
  return (cents / 100).toLocaleString("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

export interface EditorLists {
  companies: Company[];
  contacts: Contact[];
  opportunities: Opportunity[];
  accounts: string[];
}

export function CompactList({ docs, current, today, error, onOpen }: { docs: Doc[]; current: number | null; today: string; error: string | null; onOpen: (id: number) => void }) {
  return (
    // Folded away when the editor's row is too narrow for it beside the form and the sheet.
    <nav aria-label="Lista de documentos" className="hidden w-[220px] shrink-0 flex-col gap-1.5 @5xl:flex">
      {error && (
        <p role="alert" className="rounded-md border border-line bg-card px-3 py-2 text-[13px] text-error">
          {error}
        </p>
      )}
      {docs.map((d) => {
        const l = compact_lines(d, today);
        return (
          <button
            key={d.id}
            type="button"
            aria-current={d.id === current ? "true" : undefined}
            onClick={() => d.id !== null && onOpen(d.id)}
            className={`flex flex-col gap-0.5 rounded-md border px-3 py-2 text-left ${d.id === current ? "border-accent bg-accent-soft" : "border-line bg-card hover:bg-raised"}`}
          >
            <span className="flex items-center gap-2">
              <span className="min-w-0 flex-1 truncate text-[13.5px] font-medium">{l.title}</span>
              <StatusChip status={d.status} />
            </span>
            <span className="truncate text-[12px] text-muted">{l.line1}</span>
            <span className="truncate text-[11.5px] text-faint">{l.line2}</span>
          </button>
        );
      })}
    </nav>
  );
}

function Block({ title, children, aside }: { title: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 rounded-[14px] border border-line bg-card p-4">
      <div className="flex items-center gap-2">
        <h3 className="mr-auto font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}

export function DocEditor({
  doc: listed,
  docs,
  brand,
  lists,
  today,
  loadError,
  onReload,
  onOpen,
  onClose,
  onVersions,
  onBrand,
}: {
  doc: Doc;
  docs: Doc[];
  brand: DocBrand;
  lists: EditorLists;
  today: string;
  loadError: string | null;
  onReload: () => Promise<void>;
  onOpen: (id: number) => void;
  onClose: () => void;
  onVersions: (doc: Doc) => void;
  onBrand: () => void;
}) {
  const [draft, setDraft] = useState<Doc>(listed);
  const [dirty, setDirty] = useState(false);
  const [valueTexts, setValueTexts] = useState<Array<string | undefined>>([]);
  const [partTexts, setPartTexts] = useState<Array<string | undefined>>([]);
  // Lines whose typed value was negative: the field says so, and shows what is counted once left.
  const [negative, setNegative] = useState<boolean[]>([]);
  const [count, setCount] = useState(String(Math.max(1, listed.installments.length || 1)));
  const [first, setFirst] = useState(listed.installments[0]?.due ?? today);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<{ text: string; run: () => Promise<void>; tie?: () => Promise<void>; incomes?: boolean } | null>(null);
  // Issuing a receipt of hours: the received incomes it may be tied to, and the one chosen.
  const [incomes, setIncomes] = useState<Tx[]>([]);
  const [income, setIncome] = useState<number | null>(null);
  const body = useRef<HTMLTextAreaElement>(null);

  const readOnly = doc_read_only(listed);
  const change = (patch: Partial<Doc>) => {
    setDraft((d) => ({ ...d, ...patch }));
    setDirty(true);
  };
  const total = doc_items_total(draft.items);
  const contact = draft.contactId === null ? "" : (lists.contacts.find((c) => c.id === draft.contactId)?.name ?? "");
  const html = useMemo(() => doc_page_html(draft, brand, contact), [draft, brand, contact]);
  const notice = doc_notice(listed);
  const { actions, canDelete } = doc_status_actions(listed, docs);
  const twin = same_job_in_ledger(listed, docs);
  const mismatch = parts_mismatch(draft);
  const company = draft.companyId === null ? null : (lists.companies.find((c) => c.id === draft.companyId) ?? null);
  const companyContacts = lists.contacts.filter((c) => c.companyId === draft.companyId);
  // The linked deal stays on the list once it closed, and so does a deal another document won.
  const companyOpps = doc_opportunity_choices(draft, lists.opportunities, docs);

  const save = async (): Promise<boolean> => {
    const problem = doc_pre_save_check(draft, valueTexts);
    if (problem) {
      setError(problem);
      return false;
    }
    setBusy(true);
    setError(null);
    try {
      await doc_save(draft);
      setDirty(false);
      await onReload();
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  useUnsaved(dirty && !readOnly, save);

  const status = async (a: StatusAction, tied: number | null = null) => {
    if (listed.id === null) return;
    if (dirty && !(await save())) return;
    setBusy(true);
    setError(null);
    try {
      await doc_status(listed.id, a.to, today, tied);
      await onReload();
      // The pressed button goes away with the old status, and the editor is drawn anew for the
      // new one: its document's title takes the focus, so the keyboard goes on from there.
      focus_later(() => document.querySelector<HTMLElement>("[data-doc-heading]"));
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (listed.id === null) return;
    setBusy(true);
    setError(null);
    try {
      await doc_delete(listed.id);
      onClose();
      await onReload();
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  const issue = async (p: Installment) => {
    if (p.id === null) return;
    setBusy(true);
    setError(null);
    try {
      const id = await doc_receipt(p.id, today);
      await onReload();
      onOpen(id);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  // The same job as another document of the client: tied to that document's deal, it books nothing again.
  const tie_and_close = async (a: StatusAction, opportunityId: number) => {
    if (listed.id === null) return;
    const problem = doc_pre_save_check(draft, valueTexts);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await doc_save({ ...draft, opportunityId });
      setDirty(false);
      await doc_status(listed.id, a.to, today);
    } catch (e) {
      setError(error_text(e));
    } finally {
      await onReload();
      setBusy(false);
    }
  };

  const press = (a: StatusAction) => {
    const closing = a.to === "aceita" || a.to === "assinado";
    const tieTo = closing && twin !== null ? twin.opportunityId : null;
    if (a.to === "emitido" && a.ask && receipt_records_income(listed)) {
      setIncomes([]);
      setIncome(null);
      finance_list(listed.scope, day_add(listed.issuedAt, -120), day_add(listed.issuedAt, 30)).then(
        (txs) => setIncomes(receipt_income_choices(listed, Array.isArray(txs) ? txs : [], docs)),
        () => setIncomes([]),
      );
      setAsking({ text: a.ask, run: () => status(a, null), incomes: true });
      return;
    }
    if (a.ask) setAsking({ text: a.ask, run: () => status(a), tie: tieTo !== null ? () => tie_and_close(a, tieTo) : undefined });
    else void status(a);
  };

  const set_items = (items: Item[], texts = valueTexts) => {
    change({ items });
    setValueTexts(texts);
  };
  const set_parts = (installments: Installment[], texts: Array<string | undefined> = []) => {
    change({ installments });
    setPartTexts(texts);
  };
  // The browser's date field lets a year run to six digits; such a first due date is no day to count from.
  const first_bad = first !== "" && day_read(first) === null;
  const split = (n: number, descriptions: readonly string[]) => {
    if (first_bad) return;
    setCount(String(n));
    set_parts(installments_split(total, n, first || today, descriptions));
  };

  const insert_field = (key: string) => {
    const el = body.current;
    const marker = `{{${key}}}`;
    const text = draft.body;
    const from = el ? el.selectionStart : text.length;
    const to = el ? el.selectionEnd : text.length;
    change({ body: text.slice(0, from) + marker + text.slice(to) });
    requestAnimationFrame(() => {
      if (!el) return;
      el.focus();
      el.setSelectionRange(from + marker.length, from + marker.length);
    });
  };

  const choose_company = (value: string) => {
    if (value === "") {
      change(company_clear(draft));
      return;
    }
    const c = lists.companies.find((x) => String(x.id) === value);
    if (!c) return;
    const next = company_choice(draft, c, lists.contacts, lists.opportunities);
    setDraft(next);
    setDirty(true);
    if (next.items !== draft.items) {
      setValueTexts([]);
      setNegative([]);
    }
  };

  return (
    <div className="@container flex items-start gap-5">
      <CompactList docs={docs} current={listed.id} today={today} error={loadError} onOpen={onOpen} />
      <div className="flex min-w-0 flex-1 flex-col gap-4">
        <div className="flex flex-wrap items-center gap-2">
          <Button variant="ghost" icon={ArrowLeft} ariaLabel="Voltar para Contratos" title="Voltar para Contratos" onClick={onClose} />
          <div className="mr-auto flex min-w-0 flex-col">
            <span className="font-mono text-[10.5px] tracking-[0.14em] text-faint uppercase">
              {listed.number > 0 ? doc_label(listed) : DOC_KIND_NAMES[listed.kind]} · v{listed.version}
            </span>
            <h2 data-doc-heading="" tabIndex={-1} className="truncate font-serif text-[24px] leading-tight">
              {draft.title || DOC_KIND_NAMES[draft.kind]}
            </h2>
          </div>
          <StatusChip status={listed.status} />
          {!readOnly && (
            <Button variant="primary" disabled={busy || !dirty} onClick={() => void save()}>
              {dirty ? "Salvar" : "Salvo"}
            </Button>
          )}
          <Button icon={Printer} title={PDF_TOOLTIP} onClick={() => doc_print(html)}>
            Gerar PDF
          </Button>
          <Button icon={History} onClick={() => onVersions(listed)}>
            Versões
          </Button>
        </div>
        {notice && (
          <p role="status" className={`rounded-md border border-line bg-card px-4 py-3 text-[13.5px] ${readOnly ? "text-muted" : WARN_CLASS}`}>
            {notice}
          </p>
        )}
        <div className="flex flex-wrap items-center gap-2">
          {actions.map((a) => (
            <Button key={a.to} variant={a.main ? "primary" : "secondary"} disabled={busy} onClick={() => press(a)}>
              {a.label}
            </Button>
          ))}
          {canDelete && (
            <Button variant="ghost" icon={Trash2} disabled={busy} onClick={() => setAsking({ text: DELETE_QUESTION, run: remove })}>
              Apagar
            </Button>
          )}
        </div>
        {asking && (
          <div role="alertdialog" aria-label="Confirmação" className="flex flex-wrap items-center gap-3 rounded-md border border-line-strong bg-raised px-4 py-3">
            <p className="mr-auto max-w-[46rem] text-[13.5px]">{asking.text}</p>
            {asking.incomes && (
              <select
                aria-label="Recebimento"
                className={`${input_class} w-auto max-w-full`}
                value={income === null ? "" : String(income)}
                onChange={(e) => setIncome(e.target.value === "" ? null : Number(e.target.value))}
              >
                <option value="">Lançar como recebido agora</option>
                {incomes.map((t) => (
                  <option key={t.id} value={String(t.id)}>
                    Já em Finanças: {(t.paidAt ?? "").replace(/^(\d{4})-(\d{2})-(\d{2})$/, "$3/$2/$1")} · {t.description} · {money_text(t.amount)}
                  </option>
                ))}
              </select>
            )}
            <Button
              variant="primary"
              disabled={busy}
              onClick={() => {
                const run = asking.incomes ? () => status(actions.find((x) => x.to === "emitido") as StatusAction, income) : asking.run;
                setAsking(null);
                void run();
              }}
            >
              Confirmar
            </Button>
            {asking.tie && (
              <Button
                disabled={busy}
                onClick={() => {
                  const tie = asking.tie;
                  setAsking(null);
                  if (tie) void tie();
                }}
              >
                Ligar à oportunidade dela
              </Button>
            )}
            <Button onClick={() => setAsking(null)}>Voltar</Button>
          </div>
        )}
        {error && (
          <p role="alert" className="text-[13.5px] text-error">
            {error}
          </p>
        )}
        <div className="flex items-start gap-5">
          <div className="@container flex min-w-0 flex-1 flex-col gap-4">
            <fieldset disabled={readOnly} className="flex min-w-0 flex-col gap-4">
              <Block title="Documento">
                <Field label="Título">
                  <input data-doc-title="" className={input_class} value={draft.title} onChange={(e) => change({ title: e.target.value })} />
                </Field>
              </Block>
              <Block title="Cliente">
                <div className="grid grid-cols-1 gap-3 @sm:grid-cols-2">
                  <Field label="Cliente do CRM">
                    <select aria-label="Cliente do CRM" className={input_class} value={draft.companyId === null ? "" : String(draft.companyId)} onChange={(e) => choose_company(e.target.value)}>
                      <option value="">Fora do CRM (digitar)</option>
                      {lists.companies.map((c) => (
                        <option key={c.id} value={String(c.id)}>
                          {c.name}
                        </option>
                      ))}
                      {draft.companyId !== null && company === null && <option value={String(draft.companyId)}>{draft.clientName}</option>}
                    </select>
                  </Field>
                  <Field label="Nome do cliente">
                    <input className={input_class} value={draft.clientName} onChange={(e) => change({ clientName: e.target.value })} />
                  </Field>
                  {draft.companyId !== null && (
                    <Field label="Contato">
                      <select aria-label="Contato" className={input_class} value={draft.contactId === null ? "" : String(draft.contactId)} onChange={(e) => change({ contactId: e.target.value === "" ? null : Number(e.target.value) })}>
                        <option value="">Sem contato</option>
                        {companyContacts.map((c) => (
                          <option key={c.id} value={String(c.id)}>
                            {c.name}
                          </option>
                        ))}
                      </select>
                    </Field>
                  )}
                  {draft.companyId !== null && draft.kind !== "recibo" && (
                    <Field label="Oportunidade">
                      <select
                        aria-label="Oportunidade"
                        className={input_class}
                        value={draft.opportunityId === null ? "" : String(draft.opportunityId)}
                        onChange={(e) => change({ opportunityId: e.target.value === "" ? null : Number(e.target.value) })}
                      >
                        <option value="">Sem oportunidade</option>
                        {companyOpps.map((o) => (
                          <option key={o.id} value={String(o.id)}>
                            {o.title} · {money_text(o.value)}
                            {o.stage === "ganho" ? " · ganha" : ""}
                          </option>
                        ))}
                      </select>
                    </Field>
                  )}
                  <Field label="CPF/CNPJ do cliente (opcional)">
                    <input className={input_class} value={draft.clientDoc} onChange={(e) => change({ clientDoc: e.target.value })} />
                  </Field>
                </div>
              </Block>
              <Block title="Itens" aside={<span className="font-mono text-[13px]">Total {money_text(total)}</span>}>
                {draft.items.length > 0 && (
                  <div className="grid grid-cols-[72px_120px_minmax(0,1fr)_32px] gap-2 font-mono text-[10.5px] tracking-[0.12em] text-faint">
                    <span>QTD.</span>
                    <span>VALOR (R$)</span>
                    <span className="text-right">SUBTOTAL</span>
                    <span />
                  </div>
                )}
                {draft.items.map((item, i) => (
                  // The name has a line of its own: beside the figures and the sheet it would show a few letters only.
                  <div key={i} data-item={i + 1} className="grid grid-cols-[72px_120px_minmax(0,1fr)_32px] items-center gap-2 border-t border-line pt-3">
                    <input
                      aria-label={`Item ${i + 1}`}
                      placeholder="Nome do item"
                      className={`${input_class} col-span-4`}
                      value={item.name}
                      onChange={(e) => set_items(draft.items.map((x, j) => (j === i ? { ...x, name: e.target.value } : x)))}
                    />
                    <input
                      aria-label={`Quantidade do item ${i + 1}`}
                      className={input_class}
                      type="number"
                      min="0"
                      step="any"
                      value={String(item.qty)}
                      onChange={(e) => {
                        const q = Number(e.target.value);
                        if (e.target.value !== "" && Number.isFinite(q)) set_items(draft.items.map((x, j) => (j === i ? { ...x, qty: q } : x)));
                      }}
                    />
                    <input
                      aria-label={`Valor do item ${i + 1}`}
                      className={input_class}
                      inputMode="decimal"
                      value={valueTexts[i] ?? cents_typed(item.value)}
                      aria-invalid={negative[i] ? true : undefined}
                      aria-describedby={negative[i] ? `item-${i + 1}-negative` : undefined}
                      onChange={(e) => {
                        const texts = [...valueTexts];
                        texts[i] = e.target.value;
                        const refused = [...negative];
                        refused[i] = item_value_negative(e.target.value);
                        setNegative(refused);
                        set_items(
                          draft.items.map((x, j) => (j === i ? item_value_typed(x, e.target.value) : x)),
                          texts,
                        );
                      }}
                      onBlur={() => {
                        if (!negative[i] || valueTexts[i] === undefined) return;
                        const texts = [...valueTexts];
                        texts[i] = undefined;
                        setValueTexts(texts);
                      }}
                    />
                    <span className="text-right font-mono text-[13px]">{money_text(item_value(item))}</span>
                    <button
                      type="button"
                      aria-label={`Tirar o item ${i + 1}`}
                      className={icon_button}
                      onClick={() =>
                        {
                          setNegative(negative.filter((_, j) => j !== i));
                          set_items(
                            draft.items.filter((_, j) => j !== i),
                            valueTexts.filter((_, j) => j !== i),
                          );
                        }
                      }
                    >
                      <X size={15} aria-hidden />
                    </button>
                    {negative[i] && (
                      <p id={`item-${i + 1}-negative`} role="alert" className="col-span-4 text-[12.5px] text-error">
                        {ITEM_NEGATIVE}
                      </p>
                    )}
                  </div>
                ))}
                <div>
                  <Button icon={Plus} onClick={() => set_items([...draft.items, { name: "", qty: 1, value: 0 }])}>
                    Adicionar item
                  </Button>
                </div>
              </Block>
              <Block
                title="Texto"
                aside={
                  <Button variant="ghost" onClick={() => change({ body: doc_default_body(draft.kind) })}>
                    Restaurar modelo
                  </Button>
                }
              >
                <div className="flex flex-wrap gap-1.5">
                  {doc_field_keys.map((f) => (
                    <button
                      key={f.key}
                      type="button"
                      title={f.label}
                      onClick={() => insert_field(f.key)}
                      className="h-7 rounded-sm border border-line bg-raised px-2 font-mono text-[11.5px] text-muted hover:text-fg"
                    >
                      {f.key}
                    </button>
                  ))}
                </div>
                <textarea ref={body} aria-label="Texto do documento" rows={12} className={area_class} value={draft.body} onChange={(e) => change({ body: e.target.value })} />
              </Block>
              <Block title="Condições">
                <div className="grid grid-cols-1 gap-3 @sm:grid-cols-2">
                  <Field label="Data">
                    <input type="date" className={input_class} value={draft.issuedAt} onChange={(e) => e.target.value && change({ issuedAt: e.target.value })} />
                  </Field>
                  {draft.kind === "proposta" && (
                    <Field label="Validade (dias)">
                      <input
                        type="number"
                        min="0"
                        max="365"
                        className={input_class}
                        value={String(draft.validDays)}
                        onChange={(e) => {
                          const n = Math.round(Number(e.target.value));
                          if (Number.isFinite(n)) change({ validDays: Math.min(365, Math.max(0, n)) });
                        }}
                      />
                    </Field>
                  )}
                  <Field label="Forma de pagamento">
                    <input list="doc-payments" className={input_class} value={draft.payment} onChange={(e) => change({ payment: e.target.value })} />
                  </Field>
                  <Field label="Conta que recebe">
                    <input list="doc-accounts" className={input_class} value={draft.account} onChange={(e) => change({ account: e.target.value })} />
                  </Field>
                  <datalist id="doc-payments">
                    {PAYMENTS.map((p) => (
                      <option key={p} value={p} />
                    ))}
                  </datalist>
                  <datalist id="doc-accounts">
                    {lists.accounts.map((a) => (
                      <option key={a} value={a} />
                    ))}
                  </datalist>
                </div>
              </Block>
            </fieldset>
              {draft.kind !== "recibo" && (
                <Block title="Parcelas">
                  <div className="flex flex-wrap items-end gap-2">
                    <Field label="Primeiro vencimento">
                      <input type="date" disabled={readOnly} className={input_class} value={first} onChange={(e) => setFirst(e.target.value)} />
                    </Field>
                    <input
                      type="number"
                      min="1"
                      max="60"
                      aria-label="Número de parcelas"
                      disabled={readOnly}
                      className={`${input_class} !w-20`}
                      value={count}
                      onChange={(e) => setCount(e.target.value)}
                    />
                    <Button
                      disabled={readOnly}
                      onClick={() => {
                        const n = Math.round(Number(count));
                        if (n >= 1 && n <= 60) split(n, draft.installments.map((p) => p.description));
                      }}
                    >
                      Dividir
                    </Button>
                  </div>
                  {first_bad && (
                    <p role="alert" className={`text-[13px] ${WARN_CLASS}`}>
                      data inválida
                    </p>
                  )}
                  <div className="flex flex-wrap gap-2">
                    {SPLIT_PRESETS.map((p) => (
                      <Button key={p.label} disabled={readOnly} onClick={() => split(p.count, p.descriptions)}>
                        {p.label}
                      </Button>
                    ))}
                  </div>
                  {draft.installments.map((p, i) => (
                    // A narrow column puts the date and the value under the description rather than squeeze it.
                    <div key={i} data-part={i + 1} className="flex flex-wrap items-center gap-2">
                      <span className="w-8 shrink-0 font-mono text-[12.5px] text-faint">
                        {i + 1}/{draft.installments.length}
                      </span>
                      <input
                        aria-label={`Descrição da parcela ${i + 1}`}
                        placeholder="Descrição (opcional)"
                        disabled={readOnly}
                        className={`${input_class} !w-auto min-w-[11rem] flex-1`}
                        value={p.description}
                        onChange={(e) => set_parts(draft.installments.map((x, j) => (j === i ? { ...x, description: e.target.value } : x)), partTexts)}
                      />
                      <input
                        type="date"
                        aria-label={`Vencimento da parcela ${i + 1}`}
                        disabled={readOnly}
                        className={`${input_class} !w-[138px]`}
                        value={p.due}
                        onChange={(e) => day_read(e.target.value) !== null && set_parts(draft.installments.map((x, j) => (j === i ? { ...x, due: e.target.value } : x)), partTexts)}
                      />
                      <input
                        aria-label={`Valor da parcela ${i + 1}`}
                        disabled={readOnly}
                        inputMode="decimal"
                        className={`${input_class} !w-[100px]`}
                        value={partTexts[i] ?? cents_typed(p.amount)}
                        onChange={(e) => {
                          const texts = [...partTexts];
                          texts[i] = e.target.value;
                          const cents = money_text_parse(e.target.value.trim());
                          set_parts(
                            draft.installments.map((x, j) => (j === i && cents !== null && cents > 0 ? { ...x, amount: cents } : x)),
                            texts,
                          );
                        }}
                      />
                      {listed.installments[i]?.financeTx != null && (
                        <div className="flex basis-full justify-end">
                          <InstallmentStateView part={listed.installments[i]} today={today} busy={busy} onIssue={(x) => void issue(x)} onShow={onOpen} />
                        </div>
                      )}
                    </div>
                  ))}
                  {mismatch && (
                    <div className="flex flex-wrap items-center gap-3">
                      <p className={`text-[13px] ${WARN_CLASS}`}>{mismatch}</p>
                      <Button disabled={readOnly} onClick={() => split(draft.installments.length, draft.installments.map((p) => p.description))}>Recalcular parcelas</Button>
                    </div>
                  )}
                </Block>
              )}
          </div>
          <div className="sticky top-4 flex w-[min(30vw,440px)] shrink-0 flex-col gap-2">
            <div className="flex items-center justify-between">
              <span className="font-mono text-[10.5px] tracking-[0.14em] text-faint">A FOLHA</span>
              <Button variant="ghost" icon={Palette} onClick={onBrand}>
                Sua marca
              </Button>
            </div>
            {doc_sheet_preview(html, "h-[calc(100vh-7rem)] rounded-md bg-raised p-3")}
          </div>
        </div>
      </div>
    </div>
  );
}
