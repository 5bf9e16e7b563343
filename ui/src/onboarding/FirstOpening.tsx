import { ArrowRight, BookCheck, FolderOpen, type LucideIcon, Sparkles } from "lucide-react";
import { hero_src } from "../kit/pictures";
import { useTheme } from "../kit/theme";
import { type FirstAnswer, type FirstChoice, first_opening_can_skip, first_opening_choices, first_opening_kicker } from "./first_opening";

const ICONS: Record<FirstChoice["icon"], LucideIcon> = {
  "book-check": BookCheck,
  sparkles: Sparkles,
  "folder-open": FolderOpen,
};

/** The screen a person meets without a notes folder and after every new installation. */
export function FirstOpening({ vault, onChoose }: { vault: string; onChoose: (answer: FirstAnswer) => void }) {
  const theme = useTheme();
  return (
    <div className="flex h-full min-h-0">
      <div className="relative hidden w-[46%] shrink-0 overflow-hidden md:block">
        <img
          src={hero_src(theme)}
          alt=""
          draggable={false}
          className="anim-fade absolute inset-0 size-full object-cover"
          style={{ imageRendering: "pixelated" }}
        />
        <div className="absolute inset-0" style={{ background: "linear-gradient(to right, transparent 60%, var(--t-bg) 100%)" }} />
      </div>
      <div className="min-w-0 flex-1 overflow-y-auto">
        <div className="flex min-h-full flex-col justify-center gap-[22px] px-12 py-12">
          <p className="font-mono text-[11px] tracking-[0.18em] text-link">{first_opening_kicker(vault)}</p>
          <div className="flex flex-col gap-4">
            <h1 className="font-serif text-[44px] leading-[1.15]">
              Boas-vindas.
              <br />
              Por onde <em className="text-link">começamos</em>?
            </h1>
            <p className="max-w-[560px] text-[15px] leading-relaxed text-muted">
              O Quorvelle funciona melhor com uma base de conhecimento: uma pasta de notas no seu computador que ele lê e organiza.
            </p>
          </div>
          <div className="flex max-w-[640px] flex-col gap-2.5">
            {first_opening_choices(vault).map((c) => {
              const Icon = ICONS[c.icon];
              return (
                <button
                  key={c.answer}
                  type="button"
                  onClick={() => onChoose(c.answer)}
                  className={`flex items-center gap-4 rounded-xl bg-card p-4 text-left transition-transform hover:-translate-y-0.5 ${
                    c.recommended ? "border-2 border-accent" : "border border-line-strong"
                  }`}
                >
                  <span
                    className={`flex size-11 shrink-0 items-center justify-center rounded-lg ${
                      c.recommended ? "bg-accent-soft text-link" : "bg-raised text-muted"
                    }`}
                  >
                    <Icon size={20} aria-hidden />
                  </span>
                  <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                    <span className="text-[15.5px] font-semibold">{c.title}</span>
                    <span className="text-[13.5px] text-muted">{c.text}</span>
                  </span>
                  {c.recommended && <span className="shrink-0 font-mono text-[11px] tracking-wider text-link">RECOMENDADO</span>}
                </button>
              );
            })}
            {first_opening_can_skip(vault) && (
              <button
                type="button"
                onClick={() => onChoose("skip")}
                className="mt-1 inline-flex items-center gap-1.5 self-start rounded-md px-1 text-[14px] text-muted hover:text-fg"
              >
                Começar sem notas por enquanto
                <ArrowRight size={15} aria-hidden />
              </button>
            )}
          </div>
          <div className="flex flex-wrap gap-x-[22px] gap-y-1 text-[12.5px] text-muted">
            <span>Tudo fica neste computador</span>
            <span>A IA só age com o seu ok</span>
            <span>Exporte tudo quando quiser</span>
          </div>
        </div>
      </div>
    </div>
  );
}
