import {
  ArrowRight,
  Check,
  Code,
  HeartPulse,
  House,
  Layers,
  LoaderCircle,
  type LucideIcon,
  Play,
  Shapes,
  Target,
  TrendingUp,
  User,
} from "lucide-react";
import { useState } from "react";
import { error_text } from "../bridge/command";
import { STORAGE_KEYS, storage_remove } from "../events/storage";
import { widget_def } from "../home/widgets";
import { Logo } from "../kit/Logo";
import { MENU_MODULES, menu_label } from "../menu/menu";
import { module_icon } from "../modules/catalogue";
import { usePageStore } from "../store/page_store";
import {
  OPERATION_MODELS,
  type OperationModel,
  model_find,
  model_menu,
  model_preview,
  segment_apply,
  segment_cancel,
  segment_keep,
  segment_previous,
} from "./models";

/** The glyph of each model's icon name. */
export const MODEL_ICONS: Record<string, LucideIcon> = {
  "heart-pulse": HeartPulse,
  code: Code,
  layers: Layers,
  user: User,
  target: Target,
  play: Play,
  "trending-up": TrendingUp,
  house: House,
  shapes: Shapes,
};

/** "O que você faz?": the eight models, a preview of the selected one, and the apply. */
export function ModelChooser() {
  const store = usePageStore();
  const [selected, setSelected] = useState("sites");
  const [createBoard, setCreateBoard] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [previous] = useState(() => segment_previous());
  const model = model_find(selected) ?? OPERATION_MODELS[0];
  const arranged = store.settings["ui.menu"] !== undefined || store.settings["ui.home"] !== undefined;

  const run = async (work: () => Promise<void>) => {
    setError(null);
    setBusy(true);
    try {
      await work();
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  const apply = () =>
    run(async () => {
      await segment_apply(model, createBoard);
      storage_remove(STORAGE_KEYS.segmentPrev);
    });
  const keep = () =>
    run(async () => {
      await segment_keep();
      storage_remove(STORAGE_KEYS.segmentPrev);
    });
  const top = () => run(() => (previous !== "" ? segment_cancel(previous) : segment_keep()));

  return (
    <div className="flex h-full flex-col overflow-y-auto">
      <div className="flex items-center gap-4 px-8 pt-6">
        <div className="flex items-center gap-2">
          <Logo className="size-8" />
          <span className="font-serif text-[18px] text-accent dark:text-link">Quorvelle</span>
        </div>
        <span className="font-mono text-[11px] tracking-[0.18em] text-muted">SEU NEGÓCIO</span>
        <button type="button" onClick={() => void top()} disabled={busy} className="ml-auto text-[13.5px] text-link underline-offset-4 hover:underline">
          {previous !== "" ? "Cancelar e manter o atual" : "Pular e manter tudo como está"}
        </button>
      </div>

      <div className="mx-auto flex w-full max-w-[1320px] flex-1 flex-col gap-8 px-8 pt-5 pb-6 lg:flex-row lg:items-start">
        <div className="flex min-w-0 flex-1 flex-col gap-5">
          <h1 className="font-serif text-[36px] leading-tight">
            O que você <em className="text-accent dark:text-link">faz</em>?
          </h1>
          <p className="max-w-[620px] text-[15px] leading-relaxed text-muted">
            Escolha o mais perto do seu dia a dia. O Quorvelle monta o menu, o quadro e o Início, e depois tudo dá para mudar.
          </p>
          <div role="radiogroup" aria-label="Segmento" className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3">
            {OPERATION_MODELS.map((m) => {
              const Icon = MODEL_ICONS[m.icon];
              const on = m.id === model.id;
              return (
                <button
                  key={m.id}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  onClick={() => setSelected(m.id)}
                  className={`flex items-start gap-3 rounded-xl border p-3.5 text-left transition-colors ${
                    on ? "border-accent bg-accent-soft" : "border-line-strong bg-card hover:bg-raised"
                  }`}
                >
                  <span className={`flex size-9 shrink-0 items-center justify-center rounded-lg ${on ? "bg-accent text-on-accent" : "bg-raised text-link"}`}>
                    <Icon size={18} aria-hidden />
                  </span>
                  <span className="flex min-w-0 flex-col">
                    <span className="text-[14.5px] font-semibold">{m.name}</span>
                    <span className="text-[12.5px] leading-snug text-muted">{m.about}</span>
                  </span>
                </button>
              );
            })}
            <button
              type="button"
              onClick={() => void keep()}
              disabled={busy}
              className="flex items-start gap-3 rounded-xl border border-dashed border-line-strong p-3.5 text-left hover:bg-raised"
            >
              <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-raised text-muted">
                <Shapes size={18} aria-hidden />
              </span>
              <span className="flex min-w-0 flex-col">
                <span className="text-[14.5px] font-semibold">Montar do zero</span>
                <span className="text-[12.5px] leading-snug text-muted">Todos os módulos no menu; você esconde o que não usa.</span>
              </span>
            </button>
          </div>
        </div>
        <Preview model={model} />
      </div>

      <div className="sticky bottom-0 border-t border-line bg-bg">
        <div className="mx-auto flex w-full max-w-[1320px] items-center gap-6 px-8 py-3">
          <div className="flex min-w-0 flex-1 flex-col gap-1">
            <label className="flex items-center gap-2 text-[14px]">
              <input type="checkbox" checked={createBoard} onChange={(e) => setCreateBoard(e.target.checked)} className="size-4 accent-[var(--t-accent)]" />
              Criar o quadro {model.board} em Projetos
            </label>
            <p className="text-[12.5px] text-muted">
              {arranged
                ? "Isto troca o menu e o Início que você montou. Seus dados não mudam."
                : "Nada fica preso: dá para trocar depois no Início ou em Configurações."}
            </p>
            {error !== null && (
              <p role="alert" className="text-[13px] text-[#B3261E] dark:text-[#FF8A80]">
                {error}
              </p>
            )}
          </div>
          <button
            type="button"
            onClick={() => void apply()}
            disabled={busy}
            className="inline-flex h-11 shrink-0 items-center gap-2 rounded-md bg-accent px-5 text-[14.5px] font-medium text-on-accent hover:bg-accent-strong disabled:opacity-60"
          >
            {busy ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <Check size={16} aria-hidden />}
            Montar meu Quorvelle
            <ArrowRight size={16} aria-hidden />
          </button>
        </div>
      </div>
    </div>
  );
}

const PROSPECT_BADGE = {
  ligada: { text: "Ligada", tone: "bg-ok-bg text-ok" },
  desligada: { text: "Desligada", tone: "bg-raised text-muted" },
  opcional: { text: "Opcional", tone: "bg-chip-bg text-chip-fg" },
} as const;

/** How the selected model arranges the program. */
function Preview({ model }: { model: OperationModel }) {
  const preview = model_preview(model);
  const menu = model_menu(model);
  const modules = new Map(MENU_MODULES.map((m) => [m.path, m]));
  const badge = PROSPECT_BADGE[model.prospect];
  return (
    <section
      aria-label={`Prévia para ${model.short}`}
      aria-live="polite"
      className="flex w-full shrink-0 flex-col gap-2.5 rounded-xl border border-line bg-panel p-4 lg:w-[420px]"
    >
      <div>
        <h2 className="font-serif text-[20px]">Assim fica para {model.short}</h2>
        <p className="mt-1 text-[13px] text-muted">{preview.line}</p>
      </div>
      <div className="rounded-lg border border-line bg-card px-3 py-2.5">
        <p className="mb-2 font-mono text-[10.5px] tracking-[0.16em] text-faint">SEU MENU</p>
        <ul className="grid grid-cols-2 gap-x-3 gap-y-1">
          {preview.shown.map((p) => {
            const mod = modules.get(p)!;
            const Icon = module_icon(mod);
            return (
              <li key={p} className="flex min-w-0 items-center gap-2 text-[13px]">
                <Icon size={15} className="shrink-0 text-accent dark:text-link" aria-hidden />
                <span className="truncate">{menu_label(menu, mod)}</span>
              </li>
            );
          })}
        </ul>
      </div>
      <div className="rounded-lg border border-line bg-card px-3 py-2.5">
        <p className="flex items-baseline justify-between gap-2 text-[13.5px] font-medium">
          <span>Quadro · {model.board}</span>
          <span className="text-[12px] font-normal text-faint">colunas editáveis</span>
        </p>
        <div className="mt-2 flex flex-wrap gap-1.5">
          {model.columns.map((c, i) => (
            <span
              key={c}
              className={`rounded-full px-2.5 py-0.5 text-[12px] ${
                i === 0 ? "bg-raised text-muted" : i === model.columns.length - 1 ? "bg-ok-bg text-ok" : "bg-chip-bg text-chip-fg"
              }`}
            >
              {c}
            </span>
          ))}
        </div>
      </div>
      <div className="rounded-lg border border-line bg-card px-3 py-2.5">
        <p className="text-[13.5px] font-medium">No seu Início</p>
        <ul className="mt-2 grid grid-cols-2 gap-x-3 gap-y-1 text-[13px] text-muted">
          {model.widgets.map((w) => (
            <li key={w} className="truncate">
              {widget_def(w)?.name ?? w}
            </li>
          ))}
        </ul>
      </div>
      <div className="rounded-lg border border-line bg-card px-3 py-2.5">
        <p className="flex items-center gap-2 text-[13.5px] font-medium">
          <span className={`rounded-sm px-2 py-0.5 text-[12px] font-medium ${badge.tone}`}>{badge.text}</span>
          Prospecção
        </p>
        <p className="mt-1.5 text-[13px] leading-snug text-muted">{model.prospectText}</p>
      </div>
      <p className="text-[13px] leading-snug text-muted">{model.extra}</p>
    </section>
  );
}
