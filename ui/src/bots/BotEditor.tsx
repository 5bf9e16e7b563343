// The settings of the selected bot: name, role, instructions, examples and the eleven permissions.
import { Check, RotateCcw, Trash2 } from "lucide-react";
import { useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { area_class, input_class } from "../kit/forms";
import { useUnsaved } from "../kit/unsaved";
import { bot_archive, bot_reset, bot_save } from "./api";
import { type EditorFields, editor_changed, fields_rebased, perms_full } from "./bots";
import { ExamplesEditor } from "./ExamplesEditor";
import type { Bot, PermKey } from "./records";

const PERM_ROWS: ReadonlyArray<[PermKey, string, string]> = [
  ["finance", "Ler finanças", "lançamentos previstos, vencidos e o resumo do mês"],
  ["tasks", "Ler projetos e tarefas", "tarefas abertas com prazo próximo ou prioridade alta"],
  ["brain", "Ler o Conhecimento", "trechos de notas; pastas sensíveis só se liberadas na busca"],
  ["crm", "Ler o CRM", "funil, oportunidades paradas e follow-ups atrasados"],
  ["prospect", "Ler a Prospecção", "os melhores leads ainda não abordados"],
  ["docs", "Ler propostas e contratos", "validade, assinatura, parcelas e clientes sem base legal (LGPD)"],
  ["mkt", "Ler campanhas e posts", "gasto, custo por lead, custo por cliente, ROAS e os posts do Social"],
  ["app", "Ler o estado do app", "backups, IA configurada e privacidade"],
  ["suggest", "Sugerir tarefas", "você aprova uma por uma"],
  ["external", "Usar provedor externo", "mostra o que sai antes de cada envio"],
  ["routine", "Entrar na rotina do dia", 'roda junto quando você clicar em "Rodar a rotina"'],
];

const fields_of = (bot: Bot): EditorFields => ({ name: bot.name, role: bot.role, instructions: bot.instructions, perms: perms_full(bot.perms) });

export function BotEditor({
  bot,
  onReload,
  onArchived,
  onError,
  fresh = false,
}: {
  bot: Bot;
  onReload: () => void;
  onArchived: () => void;
  onError: (text: string) => void;
  /** Just created: the keyboard starts in its name. */
  fresh?: boolean;
}) {
  const [seen, setSeen] = useState(bot);
  // What the typed fields are measured against: the last copy taken, or what was last saved.
  const [base, setBase] = useState(() => fields_of(bot));
  const [f, setF] = useState(() => fields_of(bot));
  const [saved, setSaved] = useState(false);
  const typed = useRef(f);
  typed.current = f;
  if (seen !== bot) {
    setSeen(bot);
    const copy = fields_of(bot);
    setBase(copy);
    // Reloads come after other saves too ("Salvar modelos", a run): unsaved changes stay.
    setF(bot.id === seen.id ? fields_rebased(base, copy, f) : copy);
    // The reload after a save hands over the same bot: its mark stays until the next change.
    if (bot.id !== seen.id) setSaved(false);
  }
  const changed = editor_changed(bot, f);
  const edit = (patch: Partial<EditorFields>) => {
    setSaved(false);
    setF({ ...f, ...patch });
  };
  const act = async (run: () => Promise<unknown>, after: () => void): Promise<boolean> => {
    try {
      await run();
      after();
      return true;
    } catch (e) {
      onError(error_text(e));
      return false;
    }
  };
  const save = () => {
    const sent = f;
    return act(
      () => bot_save({ id: bot.id, name: sent.name, role: sent.role, instructions: sent.instructions, perms: perms_full(sent.perms) }),
      () => {
        setSaved(true);
        setBase(sent);
        onReload();
      },
    );
  };
  useUnsaved(changed, save);
  // Restoring the defaults replaces every field, typed or not, by the copy that follows.
  const reset = () =>
    act(
      () => bot_reset(bot.id),
      () => {
        setBase(typed.current);
        onReload();
      },
    );

  return (
    <div className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-3">
        <label className="flex flex-col gap-1 text-[13px]">
          <span className="text-muted">Nome</span>
          <input autoFocus={fresh} className={input_class} value={f.name} onChange={(e) => edit({ name: e.target.value })} />
        </label>
        <label className="flex flex-col gap-1 text-[13px]">
          <span className="text-muted">Do que cuida</span>
          <input className={input_class} value={f.role} onChange={(e) => edit({ role: e.target.value })} />
        </label>
      </div>
      <div className="flex flex-col gap-1.5">
        <div className="flex items-center">
          <span id="bot-instructions" className="flex-1 font-mono text-[11px] tracking-[0.16em] text-muted">
            INSTRUÇÕES
          </span>
          {bot.builtin && (
            <button type="button" className="flex items-center gap-1 text-[13px] text-link hover:underline" onClick={() => void reset()}>
              <RotateCcw size={13} aria-hidden />
              Restaurar o padrão
            </button>
          )}
        </div>
        <textarea
          rows={7}
          aria-labelledby="bot-instructions"
          className={area_class}
          value={f.instructions}
          onChange={(e) => edit({ instructions: e.target.value })}
        />
        <p className="text-[12.5px] text-muted">
          As regras do Quorvelle valem sempre, por cima destas: usar só os dados liberados, separar fato de inferência e nunca executar nada.
        </p>
      </div>
      <ExamplesEditor bot={bot} onSaved={onReload} onError={onError} />
      <section aria-label="Permissões" className="flex flex-col gap-1">
        <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted">PERMISSÕES</h3>
        {PERM_ROWS.map(([key, label, help]) => {
          const on = f.perms[key] === true;
          return (
            <div key={key} className="flex items-center gap-3 border-b border-line py-1.5 last:border-b-0">
              <div className="min-w-0 flex-1">
                <p className="text-[13.5px]">{label}</p>
                <p className="text-[12px] text-faint">{help}</p>
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={on}
                aria-label={label}
                onClick={() => edit({ perms: { ...f.perms, [key]: !on } })}
                className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${on ? "bg-accent" : "bg-line-strong"}`}
              >
                <span className={`absolute top-0.5 size-4 rounded-full bg-white transition-all ${on ? "left-[18px]" : "left-0.5"}`} />
              </button>
            </div>
          );
        })}
        <p className="pt-1 text-[12.5px] text-muted">Escrever, apagar ou enviar algo sempre pede o seu "sim", mesmo com tudo ligado.</p>
      </section>
      <div className="flex items-center gap-3">
        <Button variant="primary" disabled={!changed} onClick={() => void save()}>
          Salvar
        </Button>
        {saved && !changed && (
          <span className="flex items-center gap-1 text-[13px] text-ok">
            <Check size={14} aria-hidden />
            Salvo
          </span>
        )}
        <span className="flex-1" />
        {!bot.builtin && (
          <Button icon={Trash2} onClick={() => void act(() => bot_archive(bot.id), onArchived)}>
            Tirar da lista
          </Button>
        )}
      </div>
    </div>
  );
}
