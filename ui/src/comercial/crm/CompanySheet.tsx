import { Download, Plus, ShieldOff, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { stage_open } from "../../crm/stages";
import { Button } from "../../kit/Button";
import { saveDialog } from "../../kit/dialogs";
import { focus_later } from "../../kit/focus";
import { Field, area_class, icon_button, input_class } from "../../kit/forms";
import { useUnsaved } from "../../kit/unsaved";
import {
  crm_company_delete,
  crm_company_save,
  crm_contact_delete,
  crm_contact_save,
  crm_interactions,
  extras_company_anonymize,
  extras_company_export,
} from "./api";
import { LEGAL_BASES, SOURCES, type Vocab, date_text, followup_label, kind_label, stage_name, value_text } from "./funnel";
import { NotePicker } from "./NotePicker";
import { type Company, type Contact, type Interaction, type Opportunity, contact_blank } from "./records";
import { export_name } from "./tabs";

const TIMELINE_LIMIT = 40;

const editable = (c: Company) =>
  JSON.stringify([c.name, c.segment, c.city, c.site, c.instagram, c.phone, c.notes, c.source, c.icpScore, c.legalBasis, c.notePath]);

export interface SheetProps {
  company: Company;
  contacts: Contact[];
  opps: Opportunity[];
  vocab: Vocab;
  today: string;
  reload: () => Promise<void>;
  onClose: () => void;
  onSaved: (id: number) => void;
  onOpenOpp: (id: number) => void;
}

/** The sheet of one company (a blank one for a new company), with its contacts, deals and history. */
export function CompanySheet({ company, contacts, opps, vocab, today, reload, onClose, onSaved, onOpenOpp }: SheetProps) {
  const [record, setRecord] = useState<Company>(company);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [asking, setAsking] = useState<"delete" | "anonymize" | null>(null);
  const [contact, setContact] = useState<Contact | null>(null);
  const [history, setHistory] = useState<Interaction[]>([]);
  const saved = company.id !== null;
  // A change of the stored record (a save, an anonymisation) shows in the sheet; a reload that
  // leaves it as it was keeps the edits under way.
  const stored = useRef(editable(company));
  const sheet = useRef<HTMLElement>(null);
  useEffect(() => {
    const now = editable(company);
    if (now !== stored.current) {
      stored.current = now;
      setRecord(company);
    }
  }, [company]);
  const set = (patch: Partial<Company>) => setRecord((r) => ({ ...r, ...patch }));

  const load_history = useCallback(async () => {
    if (company.id === null) return;
    try {
      setHistory(await crm_interactions(company.id));
    } catch (e) {
      setError(error_text(e));
    }
  }, [company.id]);
  useEffect(() => {
    void load_history();
  }, [load_history]);

  /** Runs a sheet action; its failure shows in the sheet's error line. True once it went through. */
  const run = async (action: () => Promise<unknown>, after?: () => void): Promise<boolean> => {
    setError(null);
    setDone(null);
    try {
      await action();
      after?.();
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    }
  };

  const save = () =>
    run(async () => {
      const id = await crm_company_save(record);
      await reload();
      onSaved(id);
    });
  useUnsaved(editable(record) !== stored.current, save);
  const remove = () =>
    run(async () => {
      await crm_company_delete(company.id as number);
      onClose();
      await reload();
    });
  const export_data = () =>
    run(async () => {
      const path = await saveDialog("Salvar dados da empresa", export_name(company.name), "json", "JSON");
      if (path === null) return;
      await extras_company_export(company.id as number, path);
      setDone("Dados salvos. Envie o arquivo a quem pediu.");
    });
  const anonymize = () =>
    run(async () => {
      await extras_company_anonymize(company.id as number, company.scope);
      // Only a success closes the question: after a failure it stays with the error beside it.
      setAsking(null);
      setDone("Anonimizada.");
      await reload();
    });
  const contact_save = (c: Contact) =>
    run(async () => {
      const id = await crm_contact_save(c);
      setContact(null);
      await reload();
      // The form that held the focus is gone: the saved contact's row takes it.
      focus_later(() => sheet.current?.querySelector<HTMLElement>(`[data-contact="${id}"]`) ?? null);
    });
  const contact_delete = (id: number) =>
    run(async () => {
      await crm_contact_delete(id);
      setContact(null);
      await reload();
    });

  const sources = record.source !== "" && !SOURCES.includes(record.source) ? [...SOURCES, record.source] : SOURCES;

  return (
    <aside ref={sheet} aria-label={saved ? `Ficha de ${company.name}` : "Nova empresa"} className="flex min-w-0 flex-col gap-4 rounded-[14px] border border-line bg-card p-5">
      <div className="flex items-start gap-2">
        <input
          autoFocus={!saved}
          aria-label="Nome da empresa"
          placeholder="Nome da empresa"
          className="min-w-0 flex-1 bg-transparent font-serif text-[24px] leading-tight placeholder:text-faint"
          value={record.name}
          onChange={(e) => set({ name: e.target.value })}
        />
        {record.icpScore !== null && <span className="rounded-full bg-ok-bg px-2 py-0.5 text-[12.5px] font-medium text-ok">{record.icpScore} nota ICP</span>}
        <button type="button" className={icon_button} aria-label="Fechar ficha" title="Fechar ficha" onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Segmento">
          <input className={input_class} placeholder="Barbearia" value={record.segment} onChange={(e) => set({ segment: e.target.value })} />
        </Field>
        <Field label="Cidade">
          <input className={input_class} placeholder="São Paulo" value={record.city} onChange={(e) => set({ city: e.target.value })} />
        </Field>
        <Field label="Site">
          <input className={input_class} value={record.site} onChange={(e) => set({ site: e.target.value })} />
        </Field>
        <Field label="Instagram">
          <input className={input_class} value={record.instagram} onChange={(e) => set({ instagram: e.target.value })} />
        </Field>
        <Field label="Telefone">
          <input className={input_class} value={record.phone} onChange={(e) => set({ phone: e.target.value })} />
        </Field>
        <Field label="De onde veio">
          <select className={input_class} value={record.source} onChange={(e) => set({ source: e.target.value })}>
            <option value="">Não sei</option>
            {sources.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Field label="Anotações">
        <textarea rows={2} className={area_class} value={record.notes} onChange={(e) => set({ notes: e.target.value })} />
      </Field>
      <div className="flex flex-col gap-1.5">
        <span className="text-[13px] font-medium text-muted">Nota do Conhecimento</span>
        <NotePicker path={record.notePath} onChange={(p) => set({ notePath: p })} />
      </div>
      <Field label="Base legal dos dados (LGPD)">
        <select className={input_class} value={record.legalBasis} onChange={(e) => set({ legalBasis: e.target.value })}>
          {LEGAL_BASES.map(([value, label]) => (
            <option key={label} value={value}>
              {label}
            </option>
          ))}
          {!LEGAL_BASES.some(([v]) => v === record.legalBasis) && <option value={record.legalBasis}>{record.legalBasis}</option>}
        </select>
      </Field>
      {error && (
        <p role="alert" className="text-[13.5px] text-error">
          {error}
        </p>
      )}
      {done && (
        <p role="status" className="text-[13.5px] text-ok">
          {done}
        </p>
      )}
      {asking === "delete" ? (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-line bg-raised/60 p-3 text-[13.5px]">
          <span className="flex-1">Apagar a empresa, contatos, oportunidades e histórico? Receitas em Finanças ficam.</span>
          <Button variant="primary" onClick={() => void remove()}>
            Apagar tudo
          </Button>
          <Button variant="ghost" onClick={() => setAsking(null)}>
            Não
          </Button>
        </div>
      ) : asking === "anonymize" ? (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-line bg-raised/60 p-3 text-[13.5px]">
          <span className="flex-1">
            Tirar nome, telefone, e-mail, redes, anotações e o texto do histórico? Vale também para o lead da Prospecção que virou este cliente. Valores e datas ficam para o relatório; ficam também os documentos emitidos, como foram impressos, e os títulos das oportunidades. Não dá para desfazer.
          </span>
          <Button variant="primary" onClick={() => void anonymize()}>
            Anonimizar
          </Button>
          <Button variant="ghost" onClick={() => setAsking(null)}>
            Não
          </Button>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          {saved && (
            <>
              <Button variant="ghost" icon={Trash2} onClick={() => setAsking("delete")}>
                Excluir dados desta empresa
              </Button>
              <Button icon={Download} title="LGPD: tudo o que o app guarda sobre esta empresa, num arquivo" onClick={() => void export_data()}>
                Exportar dados
              </Button>
              <Button icon={ShieldOff} title="LGPD: anonimizar a pedido do titular" onClick={() => setAsking("anonymize")}>
                Anonimizar
              </Button>
            </>
          )}
          <Button variant="primary" onClick={() => void save()}>
            {saved ? "Salvar" : "Criar empresa"}
          </Button>
        </div>
      )}

      {saved && (
        <>
          <section aria-label="Contatos" className="flex flex-col gap-2 border-t border-line pt-4">
            <header className="flex items-center justify-between">
              <h3 className="text-[14px] font-semibold">Contatos · {contacts.length}</h3>
              <button type="button" className={icon_button} aria-label="Novo contato" title="Novo contato" onClick={() => setContact(contact_blank(company.id as number))}>
                <Plus size={16} aria-hidden />
              </button>
            </header>
            {contact && <ContactForm contact={contact} onCancel={() => setContact(null)} onSave={(c) => void contact_save(c)} onDelete={(id) => void contact_delete(id)} />}
            <ul className="flex flex-col divide-y divide-line">
              {contacts.map((c) => (
                <li key={c.id}>
                  <button type="button" data-contact={c.id} className="flex w-full flex-col py-1.5 text-left hover:bg-raised/60" onClick={() => setContact(c)}>
                    <span className="text-[14px] font-medium">
                      {c.name}
                      {c.decides && <span className="ml-2 rounded-sm bg-accent-soft px-1.5 py-px text-[11.5px] text-link">decide</span>}
                    </span>
                    <span className="text-[12.5px] text-muted">{[c.role, c.phone, c.email].filter(Boolean).join(" · ") || "sem dados de contato"}</span>
                  </button>
                </li>
              ))}
            </ul>
          </section>

          <section aria-label="Oportunidades" className="flex flex-col gap-2 border-t border-line pt-4">
            <h3 className="text-[14px] font-semibold">Oportunidades · {opps.length}</h3>
            {opps.length === 0 ? (
              <p className="text-[13.5px] text-faint">Nenhuma. Crie pelo "+ Oportunidade".</p>
            ) : (
              <ul className="flex flex-col divide-y divide-line">
                {opps.map((o) => (
                  <li key={o.id}>
                    <button type="button" className="flex w-full items-start gap-3 py-1.5 text-left hover:bg-raised/60" onClick={() => o.id !== null && onOpenOpp(o.id)}>
                      <span className="flex min-w-0 flex-1 flex-col">
                        <span className="text-[14px]">{o.title}</span>
                        <span className={`text-[12.5px] ${o.stage === "ganho" ? "font-semibold text-ok" : "text-muted"}`}>
                          {stage_name(vocab, o.stage)}
                          {stage_open(o.stage) ? ` · ${followup_label(o, today)}` : ` em ${o.closedAt ? date_text(o.closedAt) : "—"}`}
                        </span>
                      </span>
                      <span className="font-mono text-[13px]">{value_text(o)}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section aria-label="Linha do tempo" className="flex flex-col gap-2 border-t border-line pt-4">
            <h3 className="text-[14px] font-semibold">Linha do tempo</h3>
            {history.length === 0 ? (
              <p className="text-[13.5px] text-faint">Nada registrado ainda.</p>
            ) : (
              <ul className="flex flex-col gap-1.5">
                {history.slice(0, TIMELINE_LIMIT).map((h) => (
                  <li key={h.id} className="flex gap-2 text-[13px]">
                    <span className="w-[88px] shrink-0 font-mono text-[11.5px] text-faint">{date_text(h.at)}</span>
                    <span className="min-w-0 flex-1 break-words">
                      <span className="font-medium">{kind_label(h.kind)}</span> <span className="text-muted">{h.text}</span>
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      )}
    </aside>
  );
}

function ContactForm({ contact, onCancel, onSave, onDelete }: { contact: Contact; onCancel: () => void; onSave: (c: Contact) => void; onDelete: (id: number) => void }) {
  const [c, setC] = useState(contact);
  const set = (patch: Partial<Contact>) => setC((x) => ({ ...x, ...patch }));
  return (
    <form
      aria-label="Contato"
      className="flex flex-col gap-2 rounded-lg border border-line-strong bg-raised/50 p-3"
      onSubmit={(e) => {
        e.preventDefault();
        onSave(c);
      }}
    >
      <div className="grid grid-cols-2 gap-2">
        <Field label="Nome">
          <input autoFocus className={input_class} value={c.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label="Cargo ou papel">
          <input className={input_class} value={c.role} onChange={(e) => set({ role: e.target.value })} />
        </Field>
        <Field label="Telefone / WhatsApp">
          <input className={input_class} value={c.phone} onChange={(e) => set({ phone: e.target.value })} />
        </Field>
        <Field label="E-mail">
          <input className={input_class} value={c.email} onChange={(e) => set({ email: e.target.value })} />
        </Field>
      </div>
      <label className="flex items-center gap-2 text-[13.5px]">
        <input type="checkbox" checked={c.decides} onChange={(e) => set({ decides: e.target.checked })} />
        Decide a compra
      </label>
      <div className="flex items-center gap-2">
        {c.id !== null && (
          <Button variant="ghost" icon={Trash2} onClick={() => onDelete(c.id as number)}>
            Apagar contato
          </Button>
        )}
        <span className="flex-1" />
        <Button variant="ghost" onClick={onCancel}>
          Cancelar
        </Button>
        <Button variant="primary" type="submit">
          Salvar
        </Button>
      </div>
    </form>
  );
}
