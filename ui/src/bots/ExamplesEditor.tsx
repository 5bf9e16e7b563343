// The user's own models that a bot imitates: up to ten text fields, saved cleaned by the back end.
import { Check, X } from "lucide-react";
import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { area_class } from "../kit/forms";
import { bot_examples_save } from "./api";
import { EXAMPLES_MAX, examples_changed, examples_initial, examples_rebased, examples_remove } from "./bots";
import type { Bot } from "./records";

const AFTER_HELP = " Não é um treino: os modelos vão junto em cada pedido, e você pode trocar quando quiser.";

export function ExamplesEditor({ bot, onSaved, onError }: { bot: Bot; onSaved: () => void; onError: (text: string) => void }) {
  const [seen, setSeen] = useState(bot);
  // What the typed fields are measured against: the last copy taken, or what was last saved.
  const [base, setBase] = useState(() => examples_initial(bot));
  const [fields, setFields] = useState(() => examples_initial(bot));
  const [saved, setSaved] = useState(false);
  if (seen !== bot) {
    setSeen(bot);
    const copy = examples_initial(bot);
    setBase(copy);
    // A reload after "Salvar" of the other fields keeps the examples typed and not saved.
    setFields(bot.id === seen.id ? examples_rebased(base, copy, fields) : copy);
    // The reload after a save hands over the same bot: its mark stays until the next change.
    if (bot.id !== seen.id) setSaved(false);
  }
  const sales = bot.key === "ven";
  const changed = examples_changed(bot.examples, fields);
  const save = async () => {
    const sent = fields;
    try {
      await bot_examples_save(bot.id, sent);
      setSaved(true);
      // The copy that follows holds them cleaned; it replaces what was sent.
      setBase(sent);
      onSaved();
    } catch (e) {
      onError(error_text(e));
    }
  };
  const edit = (i: number, text: string) => {
    setSaved(false);
    setFields(fields.map((f, j) => (j === i ? text : f)));
  };
  return (
    <section aria-label="Modelos" className="flex flex-col gap-2">
      <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted">{sales ? "MODELOS DE PROSPECÇÃO" : "MODELOS QUE VOCÊ JÁ USA"}</h3>
      <p className="text-[12.5px] text-muted">
        {sales
          ? "Cole mensagens de prospecção que você já manda e que funcionam. O bot imita o tom, o tamanho e o jeito de pedir ao escrever cada abordagem (Prospecção e CRM)."
          : "Exemplos de como você escreve. O bot imita o estilo deles nas respostas."}
        {AFTER_HELP}
      </p>
      {fields.map((f, i) => (
        <div key={i} className="flex items-start gap-1.5">
          <textarea
            rows={4}
            aria-label={`Modelo ${i + 1}`}
            className={area_class}
            placeholder={sales ? "Ex.: Oi, [nome]! Vi que a [empresa] tem ótimas avaliações em [cidade]. Eu faço sites que..." : "Cole um exemplo"}
            value={f}
            onChange={(e) => edit(i, e.target.value)}
          />
          <button
            type="button"
            aria-label={`Tirar o modelo ${i + 1}`}
            className="rounded p-1 text-faint hover:bg-raised hover:text-fg"
            onClick={() => {
              setSaved(false);
              setFields(examples_remove(fields, i));
            }}
          >
            <X size={14} aria-hidden />
          </button>
        </div>
      ))}
      <div className="flex items-center gap-3">
        {fields.length < EXAMPLES_MAX && (
          <button type="button" className="text-[13px] text-link hover:underline" onClick={() => setFields([...fields, ""])}>
            + Adicionar modelo
          </button>
        )}
        <span className="flex-1" />
        {saved && !changed && (
          <span className="flex items-center gap-1 text-[13px] text-ok">
            <Check size={14} aria-hidden />
            Salvo
          </span>
        )}
        <Button disabled={!changed} onClick={() => void save()}>
          Salvar modelos
        </Button>
      </div>
    </section>
  );
}
