import type { ReactNode } from "react";
import { Badge } from "../kit/Badge";
import { phase_text } from "./phase";
import { art_src } from "../kit/pictures";
import { useTheme } from "../kit/theme";
import { type Module, module_art } from "./catalogue";

/**
 * The band across the top of a module page: its illustration, label and summary. Only the generic
 * page of a module still to come (`phase`) shows the plan phase, in the full-height band; a built
 * screen gets a lower band so that its own work starts high on the window.
 */
export function ModuleHeader({ module, title, kicker, phase = false }: { module: Module; title?: ReactNode; kicker?: string; phase?: boolean }) {
  const theme = useTheme();
  return (
    <header className="relative overflow-hidden border-b border-line">
      <img
        src={art_src(module_art(module), theme)}
        alt=""
        draggable={false}
        className="anim-fade absolute inset-0 size-full object-cover"
      />
      <div
        className="absolute inset-0"
        style={{
          background:
            "linear-gradient(to right, var(--t-bg) 0%, color-mix(in srgb, var(--t-bg) 90%, transparent) 38%, color-mix(in srgb, var(--t-bg) 30%, transparent) 70%, transparent 100%)",
        }}
      />
      <div className="absolute inset-x-0 bottom-0 h-16 bg-gradient-to-b from-transparent to-panel" />
      <div className={`relative mx-auto max-w-[1200px] px-8 ${phase ? "pt-14 pb-12" : "pt-5 pb-4"}`} data-module-band={phase ? "phase" : "screen"}>
        {phase && (
          <div className="anim-rise mb-3">
            <Badge tone="muted">Fase {phase_text(module.phase)}</Badge>
          </div>
        )}
        {kicker && <div className={`anim-rise ${phase ? "mb-1" : "mb-0.5"} font-mono text-[11px] tracking-[0.16em] text-muted uppercase`}>{kicker}</div>}
        <h1 className={`anim-rise font-serif ${phase ? "text-[44px]" : "text-[30px]"} leading-tight`} style={{ animationDelay: "0.05s" }}>
          {title ?? module.label}
        </h1>
        <p className={`anim-rise max-w-[40rem] text-muted ${phase ? "mt-2 text-[16px]" : "mt-1 text-[15px]"}`} style={{ animationDelay: "0.1s" }}>
          {module.summary}
        </p>
      </div>
    </header>
  );
}
