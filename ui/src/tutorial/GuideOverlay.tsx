import { ArrowLeft, ArrowRight, Check, Compass, Minus, X } from "lucide-react";
import { useLocation, useNavigate } from "react-router";
import { type Model, TutorialStore, type TutorialStoreApi, tutorials, useTutorial } from "../data/tutorials";
import { Inline } from "./Inline";
import { chip_tone, guide_finish, guide_view } from "./tutorial_view";

const CHIP = {
  current: "bg-accent text-on-accent",
  ok: "bg-ok-bg text-ok",
  muted: "bg-raised text-muted",
} as const;

/** The floating guide that walks one tutorial episode over the real screens; all its state is stored. */
export function GuideOverlay({ catalogue, store = TutorialStore }: { catalogue?: readonly Model[]; store?: TutorialStoreApi }) {
  const state = useTutorial(store);
  const { pathname } = useLocation();
  const navigate = useNavigate();
  // Without a running guide the shipped catalogue is not needed, nor parsed.
  const view = state.guide === null ? null : guide_view(catalogue ?? tutorials(), state, pathname);
  if (view === null) return null;
  const { model, episode: e, count, s, last, away, next } = view;

  if (view.min)
    return (
      <button
        type="button"
        onClick={() => store.minimize(false)}
        className="fixed right-24 bottom-6 z-40 flex h-11 items-center gap-2 rounded-full border border-accent bg-card px-4 text-[14px] font-medium shadow-[0_6px_20px_-4px_color-mix(in_srgb,var(--t-accent)_45%,transparent)] hover:bg-hover"
      >
        <Compass size={18} className="text-link" aria-hidden />
        {`Guia · passo ${s + 1} de ${count}`}
      </button>
    );

  const done = new Set(state.done);
  const step = e.steps[s];
  return (
    <div
      role="dialog"
      aria-label={`Guia: ${e.title}`}
      className="anim-rise fixed right-24 bottom-6 z-40 flex w-[380px] max-w-[calc(100vw-120px)] flex-col gap-3 rounded-lg border border-accent bg-card p-4 shadow-[0_18px_48px_-12px_rgba(0,0,0,0.45)]"
    >
      <div className="flex items-center gap-2">
        <Compass size={18} className="shrink-0 text-link" aria-hidden />
        <span className="min-w-0 flex-1 truncate text-[12.5px] text-muted">{`${model.name} · Ep. ${e.n} · ${e.title}`}</span>
        <button
          type="button"
          aria-label="Minimizar o guia"
          title="Minimizar o guia"
          onClick={() => store.minimize(true)}
          className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
        >
          <Minus size={16} aria-hidden />
        </button>
        <button
          type="button"
          aria-label="Sair do guia"
          title="Sair do guia"
          onClick={() => store.stop()}
          className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
        >
          <X size={16} aria-hidden />
        </button>
      </div>

      <div role="list" aria-label="Mapa da operação" className="flex items-center gap-1 overflow-x-auto pb-0.5">
        {model.stops.map((stop, i) => (
          <span key={stop.label} role="listitem" className="flex shrink-0 items-center gap-1">
            {i > 0 && (
              <span className="text-[12px] text-faint" aria-hidden>
                ›
              </span>
            )}
            <span className={`rounded-full px-2 py-0.5 text-[11.5px] whitespace-nowrap ${CHIP[chip_tone(view, stop, done)]}`}>{stop.label}</span>
          </span>
        ))}
      </div>

      <div className="flex items-center gap-3">
        <span className="shrink-0 font-mono text-[11px] tracking-[0.14em] text-muted">{`PASSO ${s + 1} DE ${count}`}</span>
        <span className="flex flex-1 gap-1" aria-hidden>
          {e.steps.map((_, i) => (
            <span key={i} className={`h-1 flex-1 rounded-full ${i < s ? "bg-ok" : i === s ? "bg-accent" : "bg-line"}`} />
          ))}
        </span>
      </div>

      {step ? (
        <div className="flex flex-col gap-1.5">
          <p className="text-[15px] leading-snug font-semibold">
            <Inline text={step.do} />
          </p>
          {step.see && (
            <p className="text-[13px] leading-relaxed text-muted">
              Deve aparecer: <Inline text={step.see} />
            </p>
          )}
          {step.say && <p className="text-[13px] leading-relaxed text-link italic">{step.say}</p>}
        </div>
      ) : (
        <p className="text-[14px] text-muted">Este episódio ainda não tem passos.</p>
      )}

      {away && e.route !== null && (
        <button type="button" onClick={() => void navigate(e.route!)} className="self-start text-[13.5px] font-medium text-link hover:underline">
          Ir para a tela deste episódio →
        </button>
      )}

      <div className="flex flex-wrap items-center gap-1.5">
        <GuideButton icon={ArrowLeft} disabled={s === 0} onClick={() => store.step(s - 1)} tone="plain">
          Voltar
        </GuideButton>
        {last ? (
          <GuideButton
            icon={Check}
            tone="ok"
            title={next ? `Próximo: Ep. ${next.n} · ${next.title}` : "Último episódio da trilha"}
            onClick={() => {
              const to = guide_finish(store, view, pathname);
              if (to !== null) void navigate(to);
            }}
          >
            {next ? "Feito, próximo episódio" : "Concluir a trilha"}
          </GuideButton>
        ) : (
          <GuideButton icon={ArrowRight} tone="accent" onClick={() => store.step(s + 1)}>
            Fiz, próximo
          </GuideButton>
        )}
        <button type="button" onClick={() => void navigate("/tutorial")} className="ml-auto text-[13px] whitespace-nowrap text-muted hover:text-fg">
          Ver a trilha
        </button>
      </div>
    </div>
  );
}

const TONES = {
  plain: "border border-line-strong bg-raised text-fg hover:bg-hover",
  accent: "bg-accent text-on-accent hover:bg-accent-strong",
  ok: "bg-ok text-bg hover:opacity-90",
} as const;

function GuideButton({
  icon: Icon,
  tone,
  disabled,
  title,
  onClick,
  children,
}: {
  icon: typeof Check;
  tone: keyof typeof TONES;
  disabled?: boolean;
  title?: string;
  onClick: () => void;
  children: string;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      title={title}
      onClick={disabled ? undefined : onClick}
      className={`inline-flex h-9 items-center gap-1.5 rounded-md px-2.5 text-[13px] font-medium transition-colors disabled:opacity-50 ${TONES[tone]}`}
    >
      <Icon size={15} aria-hidden />
      {children}
    </button>
  );
}
