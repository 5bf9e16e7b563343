import { Check, ChevronRight, Compass, Play, Search, ShieldCheck } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router";
import { type Episode, type Model, TutorialStore, type TutorialStoreApi, has_guide, screens_plain, tutorials, useTutorial } from "../data/tutorials";
import { Button } from "../kit/Button";
import { art_src } from "../kit/pictures";
import { useTheme } from "../kit/theme";
import { Inline } from "./Inline";
import {
  done_click,
  episode_kicker,
  episode_open,
  model_chosen,
  model_progress,
  search_hits,
  stop_done,
  stop_target,
} from "./tutorial_view";

const kicker = "font-mono text-[11px] tracking-[0.16em] text-muted uppercase";

/** "Tutorial": the trails of episodes per operation model, with the way into the in-app guide. */
export function TutorialScreen({ catalogue = tutorials(), store = TutorialStore }: { catalogue?: readonly Model[]; store?: TutorialStoreApi }) {
  const state = useTutorial(store);
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  // The episode opened in each trail, for as long as the screen stays mounted.
  const [opened, setOpened] = useState<Record<string, number>>({});
  const done = new Set(state.done);

  if (catalogue.length === 0)
    return (
      <div className="mx-auto w-full max-w-[1240px] px-8 py-10">
        <h1 className="font-serif text-[32px]">Tutorial</h1>
        <p className="mt-2 text-[15px] text-muted">Nenhum roteiro encontrado em docs/tutoriais.</p>
      </div>
    );

  const model = model_chosen(catalogue, state.model)!;
  const open = episode_open(model, opened[model.id], done);
  const openIn = (m: Model, n: number) => setOpened((o) => ({ ...o, [m.id]: n }));
  const hits = search_hits(catalogue, query);

  return (
    <div className="@container mx-auto flex w-full max-w-[1240px] flex-col gap-8 px-8 py-10">
      <header className="anim-rise flex flex-wrap items-end justify-between gap-6">
        <div className="min-w-0 max-w-[720px]">
          <p className={kicker}>TUTORIAL</p>
          <h1 className="mt-2 font-serif text-[36px] leading-tight">
            Monte a sua operação, <em className="text-link">um episódio por vez</em>
          </h1>
          <p className="mt-2 text-[15px] leading-relaxed text-muted">
            Escolha o jeito que você trabalha. Cada trilha mostra o caminho inteiro, com o passo a passo e o guia dentro de cada tela.
          </p>
        </div>
        <label className="flex h-10 w-full max-w-[320px] items-center gap-2 rounded-md border border-line-strong bg-card px-3 focus-within:border-accent">
          <Search size={16} className="shrink-0 text-muted" aria-hidden />
          <input
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder="Buscar: proposta, ICP, sprint…"
            aria-label="Buscar nos tutoriais"
            className="h-full min-w-0 flex-1 bg-transparent text-[14px] outline-none placeholder:text-faint"
          />
        </label>
      </header>

      {hits.length > 0 && (
        <section aria-label="Resultados da busca" className="anim-rise flex flex-col rounded-lg border border-line bg-card p-1.5">
          {hits.map(({ model: m, episode: e }) => (
            <button
              key={e.id}
              type="button"
              onClick={() => {
                store.pick(m.id);
                openIn(m, e.n);
                setQuery("");
              }}
              className="flex items-center gap-3 rounded-md px-3 py-2 text-left text-[14px] hover:bg-hover"
            >
              <span className="w-[120px] shrink-0 truncate text-[12.5px] text-muted" title={m.name}>
                {m.name}
              </span>
              <span className="min-w-0 flex-1 truncate" title={`Ep. ${e.n} · ${e.title}`}>{`Ep. ${e.n} · ${e.title}`}</span>
              <ChevronRight size={16} className="shrink-0 text-muted" aria-hidden />
            </button>
          ))}
        </section>
      )}

      <ModelCards catalogue={catalogue} chosen={model.id} done={done} onPick={store.pick} />

      {/* The content box's width sets the columns: beside the trail the panel narrows before the trail does. */}
      <section aria-label={`Trilha: ${model.name}`} className="grid items-start gap-6 @2xl:grid-cols-[minmax(0,1fr)_320px] @5xl:grid-cols-[minmax(0,1fr)_400px]">
        <Trail model={model} open={open} done={done} onOpen={(n) => openIn(model, n)} />
        {open && (
          <EpisodePanel
            model={model}
            episode={open}
            done={done.has(open.id)}
            onGuide={() => {
              store.start(open.id);
              if (open.route !== null) void navigate(open.route);
            }}
            onDone={() => {
              const next = done_click(store, model, open, done);
              if (next) openIn(model, next.n);
            }}
          />
        )}
      </section>
    </div>
  );
}

function ModelCards({
  catalogue,
  chosen,
  done,
  onPick,
}: {
  catalogue: readonly Model[];
  chosen: string;
  done: ReadonlySet<string>;
  onPick: (id: string) => void;
}) {
  const theme = useTheme();
  return (
    <section aria-label="Modelos de operação" className="grid grid-cols-2 gap-3 md:grid-cols-4">
      {catalogue.map((m, i) => {
        const p = model_progress(m, done);
        const on = m.id === chosen;
        return (
          <button
            key={m.id}
            type="button"
            aria-pressed={on}
            onClick={() => onPick(m.id)}
            className={`anim-rise flex flex-col overflow-hidden rounded-lg bg-card text-left transition-colors hover:bg-hover ${
              on ? "border-2 border-accent" : "border border-line"
            }`}
            style={{ animationDelay: `${i * 0.03}s` }}
          >
            <img src={art_src(m.art, theme)} alt="" draggable={false} className="h-14 w-full object-cover" />
            <span className="flex flex-1 flex-col gap-1 p-3">
              <span className="flex items-baseline justify-between gap-2">
                <span className="min-w-0 text-[14.5px] font-semibold break-words">{m.name}</span>
                <span className="shrink-0 font-mono text-[12px] text-muted">{`${p.done}/${p.total}`}</span>
              </span>
              <span className="line-clamp-2 text-[12.5px] leading-snug text-muted" title={m.who}>
                {m.who}
              </span>
              <span className="mt-auto h-1 overflow-hidden rounded-full bg-raised pt-0">
                <span className="block h-full rounded-full bg-accent transition-[width] duration-500" style={{ width: `${p.pct}%` }} />
              </span>
            </span>
          </button>
        );
      })}
    </section>
  );
}

function Trail({ model, open, done, onOpen }: { model: Model; open: Episode | null; done: ReadonlySet<string>; onOpen: (n: number) => void }) {
  return (
    <div className="@container flex min-w-0 flex-col gap-5">
      <div>
        <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
          <h2 className="font-serif text-[26px] leading-tight">{model.title}</h2>
          <span className="text-[13.5px] text-muted">{`${model.episodes.length} episódios · cerca de ${model.minutes} min`}</span>
        </div>
        {model.forWhom && (
          <p className="mt-2 max-w-[680px] text-[14.5px] leading-relaxed text-muted">
            <Inline text={model.forWhom} />
          </p>
        )}
      </div>

      <div role="list" aria-label="Mapa da operação" className="flex flex-wrap items-stretch gap-1.5 pb-1">
        {model.stops.map((stop, i) => {
          const here = open !== null && stop.eps.includes(open.n);
          const complete = stop_done(model, stop, done);
          return (
            <div key={stop.label} role="listitem" className="flex shrink-0 items-center gap-1.5">
              {i > 0 && <ChevronRight size={16} className="text-faint" aria-hidden />}
              <button
                type="button"
                onClick={() => onOpen(stop_target(model, stop, done))}
                className={`flex w-[136px] flex-col gap-0.5 rounded-md bg-card px-3 py-2 text-left hover:bg-hover ${
                  here ? "border-2 border-accent" : "border border-line"
                }`}
              >
                <span className="flex items-center justify-between">
                  <span className="font-mono text-[10.5px] tracking-[0.14em] text-muted">{`PARADA ${i + 1}`}</span>
                  {complete && <Check size={14} className="text-ok" aria-label="feita" />}
                </span>
                <span className="truncate text-[13.5px] font-semibold" title={stop.label}>
                  {stop.label}
                </span>
                <span className="text-[12px] text-muted">{`Ep. ${stop.eps.join(" · ")}`}</span>
              </button>
            </div>
          );
        })}
      </div>

      <ol aria-label="Episódios" className="flex flex-col gap-1.5">
        {model.episodes.map((e) => {
          const isOpen = open?.n === e.n;
          const isDone = done.has(e.id);
          return (
            <li key={e.id}>
              <button
                type="button"
                aria-current={isOpen ? "step" : undefined}
                onClick={() => onOpen(e.n)}
                className={`flex w-full items-center gap-3 rounded-md border px-3 py-2.5 text-left transition-colors ${
                  isOpen ? "border-accent bg-accent-soft" : "border-line bg-card hover:bg-hover"
                }`}
              >
                <span
                  className={`flex size-[26px] shrink-0 items-center justify-center rounded-full font-mono text-[12px] ${
                    isDone ? "bg-ok text-bg" : isOpen ? "bg-accent text-on-accent" : "border border-line-strong text-muted"
                  }`}
                >
                  {isDone ? <Check size={14} aria-label="feito" /> : e.n}
                </span>
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="text-[14.5px] font-medium">{e.title}</span>
                  {e.screens && <span className="text-[12.5px] text-muted">{screens_plain(e.screens)}</span>}
                </span>
                <span className="min-w-16 shrink-0 text-right font-mono text-[12px] whitespace-nowrap text-muted">{e.time}</span>
              </button>
            </li>
          );
        })}
      </ol>

      {(model.config.length > 0 || model.mistakes.length > 0) && (
        <div className="grid gap-5 rounded-lg border border-line bg-card p-5 @lg:grid-cols-2">
          {model.config.length > 0 && <Bullets title="CONFIGURAÇÃO RECOMENDADA" items={model.config} />}
          {model.mistakes.length > 0 && <Bullets title="ERROS COMUNS" items={model.mistakes} />}
        </div>
      )}
    </div>
  );
}

function Bullets({ title, items }: { title: string; items: readonly string[] }) {
  return (
    <div>
      <h3 className={kicker}>{title}</h3>
      <ul className="mt-2.5 flex flex-col gap-1.5">
        {items.map((it) => (
          <li key={it} className="flex gap-2.5 text-[14px] leading-relaxed">
            <span className="mt-[9px] size-1.5 shrink-0 rounded-full bg-accent" aria-hidden />
            <span>
              <Inline text={it} />
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function EpisodePanel({
  model,
  episode: e,
  done,
  onGuide,
  onDone,
}: {
  model: Model;
  episode: Episode;
  done: boolean;
  onGuide: () => void;
  onDone: () => void;
}) {
  const theme = useTheme();
  return (
    <aside aria-label="Episódio aberto" className="flex flex-col gap-4 rounded-lg border border-line bg-card p-5 @2xl:sticky @2xl:top-6">
      <div className="relative flex aspect-video flex-col items-center justify-center gap-2 overflow-hidden rounded-md bg-raised">
        <img src={art_src(model.art, theme)} alt="" draggable={false} className="absolute inset-0 size-full object-cover opacity-50" />
        <Play size={40} className="relative text-fg" aria-hidden />
        <p className="relative max-w-[80%] rounded-sm bg-card/85 px-2 py-1 text-center text-[12.5px]">
          Vídeo em gravação. Por enquanto, siga o passo a passo.
        </p>
      </div>
      <div>
        <p className={kicker}>{episode_kicker(e)}</p>
        <h3 className="mt-1 text-[17px] leading-snug font-semibold">{e.title}</h3>
        {e.goal && (
          <p className="mt-1.5 text-[14px] leading-relaxed text-muted">
            <Inline text={e.goal} />
          </p>
        )}
        {e.screens && (
          <p className="mt-1.5 text-[13px] text-muted">
            Telas: <Inline text={e.screens} />
          </p>
        )}
      </div>
      {e.steps.length === 0 ? (
        <p className="text-[14px] text-muted">Os passos deste episódio ainda estão sendo escritos.</p>
      ) : (
        <ol className="flex flex-col gap-2.5" aria-label="Passo a passo">
          {e.steps.map((s, i) => (
            <li key={i} className="flex gap-2.5 text-[14px] leading-relaxed">
              <span className="mt-0.5 flex size-5 shrink-0 items-center justify-center rounded-full bg-accent-soft font-mono text-[11px] text-link">
                {i + 1}
              </span>
              <span className="min-w-0">
                <Inline text={s.do} />
                {s.see && (
                  <span className="block text-[13px] text-muted">
                    Deve aparecer: <Inline text={s.see} />
                  </span>
                )}
              </span>
            </li>
          ))}
        </ol>
      )}
      {e.privacy && (
        <p className="flex gap-2 rounded-md bg-raised px-3 py-2.5 text-[13px] leading-relaxed">
          <ShieldCheck size={16} className="mt-0.5 shrink-0 text-link" aria-hidden />
          <span>
            <Inline text={e.privacy} />
          </span>
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        {has_guide(e) && (
          <Button variant="primary" icon={Compass} onClick={onGuide}>
            Fazer no app com o guia
          </Button>
        )}
        <button
          type="button"
          aria-pressed={done}
          onClick={onDone}
          className={`inline-flex h-10 items-center gap-2 rounded-md px-4 text-[14px] font-medium transition-colors ${
            done ? "bg-ok text-bg" : "border border-line-strong bg-raised text-fg hover:bg-hover"
          }`}
        >
          <Check size={16} aria-hidden />
          {done ? "Feito" : "Marcar como feito"}
        </button>
      </div>
      {e.route === null && (
        <p className="text-[13px] text-muted">Este episódio acontece fora do app (site ou instalador), por isso não tem guia.</p>
      )}
    </aside>
  );
}
