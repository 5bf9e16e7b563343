import { ChevronDown, ChevronUp, Plus, Trash2 } from "lucide-react";
import { type FormEvent, type ReactNode, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { OPEN_STAGES, STAGE_DEFAULT_NAMES, STAGE_KEYS } from "../../crm/stages";
import { Button } from "../../kit/Button";
import { SettingsCard } from "../../kit/SettingsCard";
import { field_base, icon_button } from "../../kit/forms";
import { useUnsaved } from "../../kit/unsaved";
import { setting_write, usePageStore } from "../../store/page_store";
import { vocab_of } from "./funnel";
import {
  STAGE_NAME_MAX,
  TERM_KEYS,
  type VocabDraft,
  lost_add,
  lost_change,
  lost_remove,
  lost_shift,
  vocab_draft,
  vocab_write,
} from "./vocabulary";

const FIELD = `${field_base} h-8 min-w-0 w-full`;
const CHECK = "size-4 accent-[var(--t-accent)]";

/**
 * "Do jeito que você fala": the CRM's own words, its stage names and hidden columns and the loss
 * reasons, edited together and stored as the whole `ui.vocab` with one "Salvar".
 */
export function CrmVocabularyCard() {
  const stored = usePageStore().settings["ui.vocab"];
  const vocab = useMemo(() => vocab_of({ "ui.vocab": stored }), [stored]);
  const [draft, setDraft] = useState<VocabDraft>(() => vocab_draft(vocab));
  const [base, setBase] = useState(() => JSON.stringify(vocab_draft(vocab)));
  const [adding, setAdding] = useState("");
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const dirty = JSON.stringify(draft) !== base;
  const dirty_ref = useRef(dirty);
  dirty_ref.current = dirty;

  // A vocabulary stored elsewhere (the funnel's own rename) shows here unless the user is editing.
  useEffect(() => {
    if (dirty_ref.current) return;
    const fresh = vocab_draft(vocab);
    setDraft(fresh);
    setBase(JSON.stringify(fresh));
  }, [vocab]);

  const edit = (next: VocabDraft) => {
    setDraft(next);
    setOutcome(null);
  };

  const save = async (): Promise<boolean> => {
    setBusy(true);
    setOutcome(null);
    try {
      await setting_write("ui.vocab", vocab_write(vocab, draft));
      const fresh = vocab_draft(vocab_write(vocab, draft));
      setDraft(fresh);
      setBase(JSON.stringify(fresh));
      setOutcome({ ok: true, text: "Vocabulário salvo." });
      return true;
    } catch (e) {
      setOutcome({ ok: false, text: error_text(e) });
      return false;
    } finally {
      setBusy(false);
    }
  };
  useUnsaved(dirty, save);

  const add = (e: FormEvent) => {
    e.preventDefault();
    if (adding.trim() === "") return;
    edit({ ...draft, lost: lost_add(draft.lost, adding) });
    setAdding("");
  };

  return (
    <SettingsCard
      kicker="Vocabulário"
      title="Do jeito que você fala"
      desc="As palavras do CRM, do Início e do painel do negócio. Um campo vazio mantém a palavra padrão."
    >
      <Group title="Palavras">
        <div className="grid grid-cols-2 gap-x-4 gap-y-2">
          {TERM_KEYS.map((k) => (
            <label key={k} className="flex min-w-0 flex-col gap-1">
              <span className="text-[13px] text-muted">{k}</span>
              <input
                className={FIELD}
                placeholder={k}
                value={draft.terms[k]}
                onChange={(e) => edit({ ...draft, terms: { ...draft.terms, [k]: e.target.value } })}
              />
            </label>
          ))}
        </div>
      </Group>

      <Group title="Estágios do funil" hint="Um estágio escondido só aparece no funil enquanto tiver algo dentro.">
        <ol className="grid gap-x-5 gap-y-1.5 @xl:grid-flow-col @xl:grid-cols-2 @xl:grid-rows-5" aria-label="Estágios do funil">
          {STAGE_KEYS.map((s, i) => {
            const open = OPEN_STAGES.includes(s);
            return (
              <li key={s} className="flex min-w-0 items-center gap-2">
                <span className="w-5 shrink-0 text-right font-mono text-[12px] text-faint">{String(i + 1).padStart(2, "0")}</span>
                <input
                  aria-label={`Nome do estágio ${STAGE_DEFAULT_NAMES[s]}`}
                  className={FIELD}
                  maxLength={STAGE_NAME_MAX}
                  placeholder={STAGE_DEFAULT_NAMES[s]}
                  value={draft.stages[s].name}
                  onChange={(e) => edit({ ...draft, stages: { ...draft.stages, [s]: { ...draft.stages[s], name: e.target.value } } })}
                />
                {open ? (
                  <label className="flex w-[86px] shrink-0 items-center gap-1.5 text-[13px] text-muted">
                    <input
                      type="checkbox"
                      className={CHECK}
                      aria-label={`Esconder ${STAGE_DEFAULT_NAMES[s]}`}
                      checked={draft.stages[s].hidden}
                      onChange={(e) => edit({ ...draft, stages: { ...draft.stages, [s]: { ...draft.stages[s], hidden: e.target.checked } } })}
                    />
                    Esconder
                  </label>
                ) : (
                  <span className="w-[86px] shrink-0 text-[12.5px] leading-tight text-faint">fecha o negócio</span>
                )}
              </li>
            );
          })}
        </ol>
      </Group>

      <Group title="Motivos de perda" hint="Oferecidos quando um negócio vai para Perdido; “Outro” sempre aparece.">
        <ol className="flex flex-col gap-1" aria-label="Motivos de perda">
          {draft.lost.length === 0 && <li className="text-[13px] text-faint">Nenhum motivo: só “Outro”.</li>}
          {draft.lost.map((r, i) => (
            <li key={i} className="flex items-center gap-2">
              <input
                aria-label={`Motivo ${i + 1}`}
                className={`${FIELD} ${r.hidden ? "text-faint" : ""}`}
                value={r.name}
                onChange={(e) => edit({ ...draft, lost: lost_change(draft.lost, i, { name: e.target.value }) })}
              />
              <label className="flex shrink-0 items-center gap-1.5 text-[13px] text-muted">
                <input
                  type="checkbox"
                  className={CHECK}
                  aria-label={`Esconder o motivo ${r.name || i + 1}`}
                  checked={r.hidden}
                  onChange={(e) => edit({ ...draft, lost: lost_change(draft.lost, i, { hidden: e.target.checked }) })}
                />
                Esconder
              </label>
              <button
                type="button"
                className={icon_button}
                aria-label={`Subir ${r.name || `o motivo ${i + 1}`}`}
                title="Subir"
                disabled={i === 0}
                onClick={() => edit({ ...draft, lost: lost_shift(draft.lost, i, -1) })}
              >
                <ChevronUp size={16} aria-hidden />
              </button>
              <button
                type="button"
                className={icon_button}
                aria-label={`Descer ${r.name || `o motivo ${i + 1}`}`}
                title="Descer"
                disabled={i === draft.lost.length - 1}
                onClick={() => edit({ ...draft, lost: lost_shift(draft.lost, i, 1) })}
              >
                <ChevronDown size={16} aria-hidden />
              </button>
              <button
                type="button"
                className={icon_button}
                aria-label={`Remover ${r.name || `o motivo ${i + 1}`}`}
                title="Remover"
                onClick={() => edit({ ...draft, lost: lost_remove(draft.lost, i) })}
              >
                <Trash2 size={15} aria-hidden />
              </button>
            </li>
          ))}
        </ol>
        <form onSubmit={add} className="flex gap-2">
          <input aria-label="Novo motivo" placeholder="Novo motivo" className={FIELD} value={adding} onChange={(e) => setAdding(e.target.value)} />
          <Button type="submit" icon={Plus} disabled={adding.trim() === ""}>
            Adicionar motivo
          </Button>
        </form>
      </Group>

      <div className="flex flex-wrap items-center gap-3">
        <Button variant="primary" disabled={busy || !dirty} onClick={() => void save()}>
          Salvar
        </Button>
        {outcome &&
          (outcome.ok ? (
            <p role="status" className="text-[13.5px] text-ok">
              {outcome.text}
            </p>
          ) : (
            <p role="alert" className="text-[13.5px] text-error">
              {outcome.text}
            </p>
          ))}
      </div>
    </SettingsCard>
  );
}

function Group({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    // Two columns of stages only where the group itself has room for them, whatever the window.
    <section aria-label={title} className="@container flex flex-col gap-2">
      <div>
        <h3 className="font-mono text-[11px] tracking-[0.18em] text-muted uppercase">{title}</h3>
        {hint && <p className="mt-0.5 text-[12.5px] text-faint">{hint}</p>}
      </div>
      {children}
    </section>
  );
}
