import { useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { OPEN_STAGES, STAGE_CHANCES, type StageKey } from "../../crm/stages";
import { day_add, day_read } from "../../kit/days";
import { Button } from "../../kit/Button";
import { Dialog, Field, input_class } from "../../kit/forms";
import { crm_company_save, crm_contact_save, crm_opp_lose, crm_opp_save, crm_opp_win } from "./api";
import {
  SOURCES,
  type Vocab,
  VALUE_INVALID,
  company_hint,
  company_match,
  contact_pick,
  contact_unchosen_text,
  hidden_stages,
  loss_reasons,
  stage_name,
  value_read,
  value_text,
} from "./funnel";
import { type Company, type Contact, type Opportunity, company_blank, contact_blank } from "./records";

const DIALOG_WIDTH = 460;
const FOLLOW_INVALID = "Primeiro follow-up: data inválida.";

function Footer({ error, children }: { error: string | null; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-2 border-t border-line px-6 py-4">
      {error && (
        <p role="alert" className="text-[13.5px] text-error">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">{children}</div>
    </div>
  );
}

/** "Nova oportunidade": an existing or new company, a deal and its first follow-up. */
export function NewDealDialog({
  title,
  scope,
  companies,
  contacts,
  vocab,
  today,
  onClose,
  onCreated,
}: {
  title: string;
  scope: string;
  companies: Company[];
  /** The scope's contacts: a typed name the company already has is that contact. */
  contacts: readonly Contact[];
  vocab: Vocab;
  today: string;
  onClose: () => void;
  onCreated: (id: number) => void;
}) {
  const [company, setCompany] = useState("");
  const [what, setWhat] = useState("");
  const [value, setValue] = useState("");
  const [stage, setStage] = useState<StageKey>("identificado");
  const [monthly, setMonthly] = useState(false);
  const [contact, setContact] = useState("");
  const [contactNew, setContactNew] = useState(false);
  const [follow, setFollow] = useState(() => day_add(today, 1));
  const [source, setSource] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const company_ref = useRef<HTMLInputElement>(null);
  const contact_ref = useRef<HTMLInputElement>(null);
  const follow_ref = useRef<HTMLInputElement>(null);
  const existing = company_match(company, companies);
  const picked = contact_pick(contact, existing?.id ?? null, contacts);
  const typed = [company, what, value, contact].some((v) => v.trim() !== "");
  const contact_type = (text: string) => {
    setContact(text);
    setContactNew(false);
  };
  const hidden = hidden_stages(vocab);
  const stages = OPEN_STAGES.filter((s) => !hidden.includes(s));

  const create = async () => {
    if (company.trim() === "") {
      setError("Diga qual é a empresa (ou a pessoa).");
      company_ref.current?.focus();
      return;
    }
    if (what.trim() === "") return setError("Diga o que você vai vender.");
    const cents = value_read(value);
    if (cents === null) return setError(VALUE_INVALID);
    if (picked.kind === "typed" && !contactNew && existing) {
      contact_ref.current?.focus();
      return setError(contact_unchosen_text(contact, existing.name));
    }
    // The browser's date field empties its value for a day it cannot make, such as 31/02.
    if (follow_ref.current?.validity.badInput || (follow !== "" && day_read(follow) === null)) {
      follow_ref.current?.focus();
      return setError(FOLLOW_INVALID);
    }
    setError(null);
    setBusy(true);
    try {
      const companyId = existing?.id ?? (await crm_company_save({ ...company_blank(scope, company.trim()), source }));
      // A contact is made only for a new company or when the user ticked the box for a new name.
      const contactId =
        picked.kind === "none"
          ? null
          : picked.kind === "known"
            ? picked.contact.id
            : await crm_contact_save({ ...contact_blank(companyId, contact.trim()), decides: true });
      const opp: Opportunity = {
        id: null,
        companyId,
        contactId,
        title: what.trim(),
        value: cents,
        monthly,
        stage,
        chance: STAGE_CHANCES[stage],
        stageAt: today,
        followUpAt: follow === "" ? null : follow,
        followUp: "",
        lostReason: "",
        closedAt: null,
        financeTx: null,
        notePath: null,
        ord: 0,
        createdAt: "",
        company: company.trim(),
        contact: null,
        scope,
      };
      onCreated(await crm_opp_save(opp, today));
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  return (
    <Dialog label={title} onClose={onClose} outsideCloses unsaved={typed} width={DIALOG_WIDTH}>
      <form
        className="flex flex-col gap-3 px-6 py-5"
        id="crm-new-deal"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <Field label="Empresa ou cliente" hint={company_hint(company, companies)}>
          <input ref={company_ref} autoFocus list="crm-company-names" className={input_class} value={company} onChange={(e) => setCompany(e.target.value)} />
        </Field>
        <datalist id="crm-company-names">
          {companies.map((c) => (
            <option key={c.id} value={c.name} />
          ))}
        </datalist>
        <Field label="O que você vai vender">
          <input className={input_class} value={what} onChange={(e) => setWhat(e.target.value)} />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Valor (R$)">
            <input
              className={input_class}
              inputMode="decimal"
              value={value}
              onChange={(e) => {
                setValue(e.target.value);
                if (error === VALUE_INVALID && value_read(e.target.value) !== null) setError(null);
              }}
            />
          </Field>
          <Field label="Estágio">
            <select className={input_class} value={stage} onChange={(e) => setStage(e.target.value as StageKey)}>
              {stages.map((s) => (
                <option key={s} value={s}>
                  {stage_name(vocab, s)}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <label className="flex items-center gap-2 text-[13.5px]">
          <input type="checkbox" checked={monthly} onChange={(e) => setMonthly(e.target.checked)} />
          Valor por mês (contrato recorrente)
        </label>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Contato (opcional)" hint={picked.kind === "known" ? "Contato já cadastrado." : undefined}>
            <input
              ref={contact_ref}
              list={existing ? "crm-contact-names" : undefined}
              autoComplete="off"
              className={input_class}
              value={contact}
              onChange={(e) => contact_type(e.target.value)}
            />
          </Field>
          <Field label="Primeiro follow-up">
            <input
              ref={follow_ref}
              type="date"
              className={input_class}
              value={follow}
              onChange={(e) => {
                setFollow(e.target.value);
                if (error === FOLLOW_INVALID && !e.target.validity.badInput) setError(null);
              }}
            />
          </Field>
        </div>
        {existing && (
          <datalist id="crm-contact-names">
            {contacts
              .filter((c) => c.companyId === existing.id)
              .map((c) => (
                <option key={c.id} value={c.name} />
              ))}
          </datalist>
        )}
        {picked.kind === "typed" && existing && (
          <div className="flex flex-col gap-2 rounded-md border border-line px-3 py-2.5" data-contact-choice="">
            {picked.suggestions.length > 0 && (
              <div className="flex flex-col gap-1.5">
                <span className="text-[12.5px] text-muted">Contatos de {existing.name}:</span>
                <div className="flex flex-wrap gap-1.5">
                  {picked.suggestions.map((c) => (
                    <Button
                      key={c.id}
                      onClick={() => {
                        contact_type(c.name);
                        setError(null);
                        contact_ref.current?.focus();
                      }}
                    >
                      {c.name}
                    </Button>
                  ))}
                </div>
              </div>
            )}
            <label className="flex items-center gap-2 text-[13px]">
              <input
                type="checkbox"
                checked={contactNew}
                onChange={(e) => {
                  setContactNew(e.target.checked);
                  setError(null);
                }}
              />
              Cadastrar "{contact.trim()}" como contato novo
            </label>
          </div>
        )}
        {!existing && (
          <Field label="De onde veio">
            <select className={input_class} value={source} onChange={(e) => setSource(e.target.value)}>
              <option value="">Não sei</option>
              {SOURCES.map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </select>
          </Field>
        )}
      </form>
      <Footer error={error}>
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button variant="primary" disabled={busy} onClick={() => void create()}>
          Criar
        </Button>
      </Footer>
    </Dialog>
  );
}

/** "Ganho: …": marks the deal won, with or without its expected income in the ledger. */
export function WinDialog({
  opp,
  today,
  onClose,
  onWon,
}: {
  opp: Opportunity;
  today: string;
  onClose: () => void;
  /** `recorded`: the income entered the ledger; `asked`: the user asked for it. */
  onWon: (recorded: boolean, asked: boolean) => void;
}) {
  const [income, setIncome] = useState(opp.value > 0);
  const [due, setDue] = useState(today);
  const [category, setCategory] = useState("Serviços");
  const [account, setAccount] = useState("");
  const [error, setError] = useState<string | null>(null);
  const win = async () => {
    if (opp.id === null) return;
    try {
      const asked = income && opp.value > 0;
      const r = await crm_opp_win(opp.id, today, asked ? { due, category, account } : null);
      onWon(r !== null && r !== undefined, asked);
    } catch (e) {
      setError(error_text(e));
    }
  };
  return (
    <Dialog label={`Ganho: ${opp.company}`} onClose={onClose} outsideCloses width={DIALOG_WIDTH}>
      <div className="flex flex-col gap-3 px-6 py-5">
        <div>
          <div className="text-[15px] font-medium">{opp.title}</div>
          <div className="font-mono text-[14px] text-muted">{opp.value === 0 ? "sem valor" : value_text(opp)}</div>
        </div>
        <label className="flex items-start gap-2 text-[13.5px]">
          <input type="checkbox" className="mt-1" checked={income && opp.value > 0} disabled={opp.value === 0} onChange={(e) => setIncome(e.target.checked)} />
          <span>
            Criar a receita prevista em Finanças{opp.value === 0 ? " (dê um valor à oportunidade para isso)" : ""}
            <span className="block text-[12.5px] text-faint">
              A receita entra como a receber, na data de vencimento.
              {opp.monthly ? " Como o contrato é mensal, repita o lançamento nos meses seguintes em Finanças." : ""}
            </span>
          </span>
        </label>
        {income && opp.value > 0 && (
          <div className="grid grid-cols-3 gap-3">
            <Field label="Vence em">
              <input type="date" className={input_class} value={due} onChange={(e) => setDue(e.target.value)} />
            </Field>
            <Field label="Categoria">
              <input className={input_class} value={category} onChange={(e) => setCategory(e.target.value)} />
            </Field>
            <Field label="Conta">
              <input className={input_class} placeholder="opcional" value={account} onChange={(e) => setAccount(e.target.value)} />
            </Field>
          </div>
        )}
      </div>
      <Footer error={error}>
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button variant="primary" onClick={() => void win()}>
          Marcar como ganho
        </Button>
      </Footer>
    </Dialog>
  );
}

/** "Perdido: …": the reason a deal did not close, for the reports. */
export function LoseDialog({ opp, vocab, today, onClose, onLost }: { opp: Opportunity; vocab: Vocab; today: string; onClose: () => void; onLost: () => void }) {
  const [reason, setReason] = useState<string | null>(null);
  const [other, setOther] = useState("");
  const [error, setError] = useState<string | null>(null);
  const reasons = loss_reasons(vocab);
  const OTHER = "\u0000outro";
  const lose = async () => {
    const text = reason === OTHER ? other.trim() : (reason ?? "");
    if (text === "") return setError("Escolha o motivo: ele aparece no relatório.");
    if (opp.id === null) return;
    try {
      await crm_opp_lose(opp.id, today, text);
      onLost();
    } catch (e) {
      setError(error_text(e));
    }
  };
  const toggle = (r: string, label: string) => (
    <button
      key={r}
      type="button"
      aria-pressed={reason === r}
      onClick={() => {
        setReason(reason === r ? null : r);
        setError(null);
      }}
      className={`rounded-full border px-3 py-1 text-[13px] ${reason === r ? "border-accent bg-accent text-on-accent" : "border-line-strong hover:bg-raised"}`}
    >
      {label}
    </button>
  );
  return (
    <Dialog label={`Perdido: ${opp.company}`} onClose={onClose} outsideCloses width={DIALOG_WIDTH}>
      <div className="flex flex-col gap-3 px-6 py-5">
        <p className="text-[14px] text-muted">Por que não fechou? Saber o motivo mostra o que mudar na proposta, no preço ou na abordagem.</p>
        <div className="flex flex-wrap gap-1.5">
          {reasons.map((r) => toggle(r, r))}
          {toggle(OTHER, "Outro")}
        </div>
        {reason === OTHER && <input autoFocus aria-label="Escreva o motivo" placeholder="Escreva o motivo" className={input_class} value={other} onChange={(e) => setOther(e.target.value)} />}
      </div>
      <Footer error={error}>
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button variant="primary" onClick={() => void lose()}>
          Marcar como perdido
        </Button>
      </Footer>
    </Dialog>
  );
}
