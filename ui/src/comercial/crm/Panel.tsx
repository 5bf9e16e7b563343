import { Check, ListTodo, Plus, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { OPEN_STAGES, stage_known, stage_open } from "../../crm/stages";
import { Button } from "../../kit/Button";
import { focus_later, useFocusReturn } from "../../kit/focus";
import { icon_button, input_class } from "../../kit/forms";
import { useUnsaved } from "../../kit/unsaved";
import { crm_contact_save, crm_interaction_add, crm_interaction_delete, crm_interactions, crm_opp_save } from "./api";
import {
  FOLLOW_TONE,
  HISTORY_LIMIT,
  INTERACTION_KINDS,
  type Vocab,
  chance_read,
  clock_now,
  contact_label,
  date_text,
  followup_after_done,
  followup_join,
  followup_label,
  followup_shift,
  followup_status,
  kind_label,
  panel_status,
  stage_name,
  stage_pick,
  VALUE_INVALID,
  value_field,
  value_read,
} from "./funnel";
import { NotePicker } from "./NotePicker";
import { OutreachBox } from "../../leads/OutreachBox";
import { type Company, type Contact, type Interaction, type Opportunity, contact_blank } from "./records";
import { TaskBox } from "./TaskBox";

export interface PanelProps {
  opp: Opportunity;
  company: Company | undefined;
  contacts: Contact[];
  vocab: Vocab;
  today: string;
  onClose: () => void;
  reload: () => Promise<void>;
  onWin: (o: Opportunity) => void;
  onLose: (o: Opportunity) => void;
  onDelete: (id: number) => void;
  onScreenError: (text: string) => void;
}

const FOLLOW_BOX: Record<string, string> = {
  late: "border-[#B3261E]/40 bg-[#B3261E]/8",
  today: "border-[#E0A800]/50 bg-[#E0A800]/10",
};

/** The side panel of one opportunity: an editable copy, saved with "Salvar", dropped on closing. */
export function Panel({ opp, company, contacts, vocab, today, onClose, reload, onWin, onLose, onDelete, onScreenError }: PanelProps) {
  const [copy, setCopy] = useState<Opportunity>(opp);
  // The copy as last stored: the follow-up's "feito" stores it too.
  const [base, setBase] = useState<Opportunity>(opp);
  const [valueText, setValueText] = useState(() => value_field(opp.value));
  const [error, setError] = useState<string | null>(null);
  const [history, setHistory] = useState<Interaction[]>([]);
  const [kind, setKind] = useState("whatsapp");
  const [text, setText] = useState("");
  const [newContact, setNewContact] = useState<string | null>(null);
  const contactChoice = useRef<HTMLSelectElement>(null);
  const [asking, setAsking] = useState(false);
  const [task, setTask] = useState(false);
  const open = stage_open(copy.stage);
  const closed_won = copy.stage === "ganho";
  useFocusReturn();

  const load_history = useCallback(async () => {
    try {
      setHistory(await crm_interactions(opp.companyId));
    } catch (e) {
      onScreenError(error_text(e));
    }
  }, [opp.companyId, onScreenError]);
  useEffect(() => {
    void load_history();
  }, [load_history]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || document.querySelector('[aria-modal="true"]')) return;
      onClose();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);

  const set = (patch: Partial<Opportunity>) => setCopy((c) => ({ ...c, ...patch }));
  const follow_date = copy.followUpAt ? copy.followUpAt.slice(0, 10) : "";
  const follow_time = copy.followUpAt && copy.followUpAt.length > 10 ? copy.followUpAt.slice(11, 16) : "";

  const save = async (): Promise<boolean> => {
    const value = value_read(valueText);
    if (value === null) {
      setError(VALUE_INVALID);
      return false;
    }
    if (copy.title.trim() === "") {
      setError("Dê um nome à oportunidade.");
      return false;
    }
    try {
      await crm_opp_save({ ...copy, value }, today);
      setError(null);
      setBase({ ...copy, value });
      await reload();
      onClose();
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    }
  };
  useUnsaved(JSON.stringify({ ...copy, value: base.value }) !== JSON.stringify(base) || value_read(valueText) !== base.value, save);

  const interaction = (what: string): Interaction => ({
    id: null,
    companyId: opp.companyId,
    opportunityId: opp.id,
    kind,
    text: what,
    at: `${today}T${clock_now()}`,
  });

  const add_history = async () => {
    if (text.trim() === "") return;
    try {
      await crm_interaction_add(interaction(text));
      setText("");
      setError(null);
      await load_history();
      await reload();
    } catch (e) {
      setError(error_text(e));
    }
  };

  const done = async () => {
    try {
      await crm_interaction_add(interaction(copy.followUp.trim() || "Follow-up feito"));
      const next = { ...copy, followUpAt: followup_after_done(copy.followUpAt, today), followUp: "" };
      setCopy(next);
      const value = value_read(valueText);
      await crm_opp_save({ ...next, value: value ?? opp.value }, today);
      setBase({ ...next, value: value ?? opp.value });
      setError(null);
      await load_history();
      await reload();
    } catch (e) {
      setError(error_text(e));
    }
  };

  const add_contact = async () => {
    const name = (newContact ?? "").trim();
    if (name === "") return;
    try {
      const id = await crm_contact_save(contact_blank(opp.companyId, name));
      await reload();
      set({ contactId: id });
      setNewContact(null);
      setError(null);
      // The name field is gone: the choice that now shows the new contact takes the focus.
      focus_later(() => contactChoice.current);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const delete_entry = async (id: number) => {
    try {
      await crm_interaction_delete(id);
    } catch (e) {
      onScreenError(error_text(e));
    }
    await load_history();
    await reload();
  };

  const chosen = contacts.find((c) => c.id === copy.contactId);
  const current = OPEN_STAGES.indexOf(stage_known(copy.stage));
  const status = followup_status(copy, today);

  return (
    <aside
      aria-label="Oportunidade"
      className="anim-rise fixed top-0 right-0 bottom-0 z-40 flex w-[400px] flex-col border-l border-line-strong bg-card shadow-2xl"
    >
      <div className="flex-1 overflow-y-auto px-5 py-4">
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1 font-mono text-[11px] tracking-[0.14em] break-words text-muted">
            OPORTUNIDADE · {opp.company.toUpperCase()}
          </div>
          <button type="button" className={icon_button} aria-label="Fechar painel" title="Fechar painel" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <textarea
          aria-label="Título"
          rows={2}
          placeholder="O que você vai vender"
          value={copy.title}
          onChange={(e) => set({ title: e.target.value })}
          className="mt-1 w-full resize-none bg-transparent font-serif text-[22px] leading-snug placeholder:text-faint"
        />

        <div className="mt-3 flex gap-1" role="group" aria-label="Estágio">
          {OPEN_STAGES.map((s, i) => {
            const tone = !open
              ? closed_won
                ? "bg-ok"
                : "bg-line-strong"
              : i < current
                ? "bg-accent"
                : i === current
                  ? "bg-[#E0A800]"
                  : "bg-raised border border-line";
            return (
              <button
                key={s}
                type="button"
                title={stage_name(vocab, s)}
                aria-label={stage_name(vocab, s)}
                aria-pressed={open && i === current}
                disabled={!open}
                onClick={() => setCopy((c) => stage_pick(c, s, opp))}
                className={`h-2.5 flex-1 rounded-sm ${tone} disabled:cursor-default`}
              />
            );
          })}
        </div>
        <p className="mt-2 text-[13px] text-muted">{panel_status(copy, opp, vocab, today)}</p>

        <div className="mt-3 flex flex-wrap items-center gap-2">
          {open ? (
            <>
              <Button icon={Check} onClick={() => onWin(opp)}>
                Ganho
              </Button>
              <Button onClick={() => onLose(opp)}>Perdido</Button>
            </>
          ) : (
            <>
              <span className="text-[13.5px] text-muted">Fechada.</span>
              <Button onClick={() => set({ stage: "negociacao", chance: 75 })}>Reabrir em Negociação</Button>
            </>
          )}
        </div>

        <div className="mt-4 grid grid-cols-2 gap-3">
          <label className="flex flex-col gap-1">
            <span className="text-[13px] font-medium text-muted">Valor (R$)</span>
            <input className={input_class} value={valueText} onChange={(e) => setValueText(e.target.value)} inputMode="decimal" />
          </label>
          <label className="flex flex-col gap-1">
            <span className="text-[13px] font-medium text-muted">Chance de fechar</span>
            <span className="flex items-center gap-1.5">
              <input
                className={input_class}
                type="number"
                min={0}
                max={100}
                value={copy.chance}
                onChange={(e) => set({ chance: chance_read(e.target.value) })}
              />
              <span className="text-[14px]">%</span>
            </span>
          </label>
        </div>
        <label className="mt-2 flex items-center gap-2 text-[13.5px]">
          <input type="checkbox" checked={copy.monthly} onChange={(e) => set({ monthly: e.target.checked })} />
          Valor por mês (contrato recorrente)
        </label>

        {open && (
          <section aria-label="Próximo follow-up" className={`mt-4 flex flex-col gap-2 rounded-lg border p-3 ${FOLLOW_BOX[status] ?? "border-line"}`}>
            <div className="text-[13.5px]">
              Próximo follow-up: <span className={FOLLOW_TONE[status]}>{followup_label(copy, today)}</span>
            </div>
            <div className="flex gap-2">
              <input
                type="date"
                aria-label="Dia do follow-up"
                className={input_class}
                value={follow_date}
                onChange={(e) => set({ followUpAt: followup_join(e.target.value, follow_time) })}
              />
              <input
                type="time"
                aria-label="Hora do follow-up"
                className={`${input_class} max-w-[120px]`}
                disabled={follow_date === ""}
                value={follow_time}
                onChange={(e) => set({ followUpAt: followup_join(follow_date, e.target.value) })}
              />
            </div>
            <input
              aria-label="O que fazer"
              className={input_class}
              placeholder="O que fazer: mandar proposta, ligar, confirmar reunião…"
              value={copy.followUp}
              onChange={(e) => set({ followUp: e.target.value })}
            />
            <div className="flex flex-wrap gap-1.5">
              {opp.followUpAt && copy.followUpAt && (
                <button type="button" onClick={() => void done()} className="rounded-md bg-accent px-2.5 py-1 text-[13px] font-medium text-on-accent">
                  Feito, registrar
                </button>
              )}
              {(
                [
                  ["+1 dia", 1],
                  ["+2 dias", 2],
                  ["+1 semana", 7],
                ] as const
              ).map(([label, n]) => (
                <button
                  key={label}
                  type="button"
                  onClick={() => set({ followUpAt: followup_shift(copy.followUpAt, n, today) })}
                  className="rounded-md border border-line-strong px-2.5 py-1 text-[13px] hover:bg-raised"
                >
                  {label}
                </button>
              ))}
            </div>
          </section>
        )}

        <div className="mt-4 flex flex-col gap-1">
          <span className="text-[13px] font-medium text-muted">Contato</span>
          {newContact === null ? (
            <select
              ref={contactChoice}
              aria-label="Contato"
              className={input_class}
              value={copy.contactId ?? ""}
              onChange={(e) => {
                if (e.target.value === "new") return setNewContact("");
                set({ contactId: e.target.value === "" ? null : Number(e.target.value) });
              }}
            >
              <option value="">Sem contato definido</option>
              {contacts.map((c) => (
                <option key={c.id} value={c.id ?? ""}>
                  {contact_label(c)}
                </option>
              ))}
              <option value="new">+ Novo contato…</option>
            </select>
          ) : (
            <div className="flex gap-1.5">
              <input
                autoFocus
                aria-label="Nome do contato"
                placeholder="Nome do contato"
                className={input_class}
                value={newContact}
                onChange={(e) => setNewContact(e.target.value)}
                onKeyDown={(e) => e.key === "Enter" && void add_contact()}
              />
              <button type="button" className={icon_button} aria-label="Adicionar contato" title="Adicionar contato" onClick={() => void add_contact()}>
                <Plus size={16} aria-hidden />
              </button>
              <button type="button" className={icon_button} aria-label="Cancelar contato" title="Cancelar" onClick={() => setNewContact(null)}>
                <X size={16} aria-hidden />
              </button>
            </div>
          )}
          {chosen && (chosen.phone || chosen.email) && (
            <span className="text-[12.5px] text-muted">{[chosen.phone, chosen.email].filter(Boolean).join(" · ")}</span>
          )}
        </div>

        <section aria-label="Histórico da empresa" className="mt-5 flex flex-col gap-2">
          <h3 className="text-[13px] font-semibold">Histórico da empresa</h3>
          <form
            className="flex gap-1.5"
            onSubmit={(e) => {
              e.preventDefault();
              void add_history();
            }}
          >
            <select aria-label="Tipo de contato" className={`${input_class} max-w-[120px]`} value={kind} onChange={(e) => setKind(e.target.value)}>
              {INTERACTION_KINDS.map(([k, label]) => (
                <option key={k} value={k}>
                  {label}
                </option>
              ))}
            </select>
            <input aria-label="O que aconteceu?" placeholder="O que aconteceu?" className={input_class} value={text} onChange={(e) => setText(e.target.value)} />
            <button type="submit" className={icon_button} aria-label="Registrar contato" title="Registrar contato">
              <Plus size={16} aria-hidden />
            </button>
          </form>
          {history.length === 0 ? (
            <p className="text-[13px] text-faint">Nada registrado ainda.</p>
          ) : (
            <ul className="flex flex-col divide-y divide-line" aria-label="Registros">
              {history.slice(0, HISTORY_LIMIT).map((h) => (
                <li key={h.id} className="flex items-start gap-2 py-1.5 text-[13px]">
                  <span className="w-[88px] shrink-0 font-mono text-[11.5px] text-faint">{date_text(h.at)}</span>
                  <span className="min-w-0 flex-1">
                    <span className="font-medium">
                      {kind_label(h.kind)}
                      {h.opportunityId !== null && h.opportunityId !== opp.id ? " · outra oportunidade" : ""}
                    </span>{" "}
                    <span className="break-words text-muted">{h.text}</span>
                  </span>
                  {h.kind !== "estagio" && h.id !== null && (
                    <button
                      type="button"
                      className={`${icon_button} size-6`}
                      aria-label="Apagar registro"
                      title="Apagar registro"
                      onClick={() => void delete_entry(h.id as number)}
                    >
                      <Trash2 size={13} aria-hidden />
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>

        {opp.id !== null && (
          <details className="mt-5 rounded-lg border border-line p-3" data-outreach-fold="">
            <summary className="cursor-pointer text-[13px] font-semibold">Mensagem de prospecção (IA e WhatsApp)</summary>
            <div className="mt-3">
              <OutreachBox key={`${opp.companyId}-${opp.id}`} companyId={opp.companyId} opportunityId={opp.id} onSent={() => void load_history()} />
            </div>
          </details>
        )}

        <div className="mt-5 flex flex-col gap-1">
          <span className="text-[13px] font-medium text-muted">Nota do Conhecimento</span>
          <NotePicker path={copy.notePath} onChange={(p) => set({ notePath: p })} />
        </div>

        {task && (
          <div className="mt-4">
            <TaskBox opp={copy} onClose={() => setTask(false)} />
          </div>
        )}
        {company === undefined && <p className="mt-3 text-[12.5px] text-faint">Empresa fora da lista deste escopo.</p>}
      </div>

      {error && (
        <p role="alert" className="border-t border-line px-5 py-2 text-[13.5px] text-error">
          {error}
        </p>
      )}
      <footer className="flex items-center gap-2 border-t border-line px-5 py-3">
        {asking ? (
          <span className="flex items-center gap-1.5 text-[13.5px]">
            Excluir?
            <Button variant="ghost" onClick={() => opp.id !== null && onDelete(opp.id)}>
              Sim
            </Button>
            <Button variant="ghost" onClick={() => setAsking(false)}>
              Não
            </Button>
          </span>
        ) : (
          <Button variant="ghost" icon={Trash2} ariaLabel="Excluir oportunidade" title="Excluir oportunidade" onClick={() => setAsking(true)} />
        )}
        <Button variant="ghost" icon={ListTodo} title="Criar tarefa num projeto" onClick={() => setTask(true)}>
          Tarefa
        </Button>
        <span className="flex-1" />
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button variant="primary" onClick={() => void save()}>
          Salvar
        </Button>
      </footer>
    </aside>
  );
}
