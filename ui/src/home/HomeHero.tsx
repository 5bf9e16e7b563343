import { Link } from "react-router";
import { command_call } from "../bridge/command";
import { month_first, month_last } from "../kit/days";
import { money_text } from "../kit/format";
import { garden_src } from "../kit/pictures";
import { useTheme } from "../kit/theme";
import { usePageStore } from "../store/page_store";
import { ai_row, greeting_text, open_count, pipeline_open, receivable_month, today_long } from "./hero";
import { widget_query } from "./widget_query";

export const rise = (delay: number) => ({ animation: `q-rise 0.5s ease-out ${delay}s backwards` });

interface SummaryRow {
  label: string;
  to: string;
  value: string | null;
  /** Shown faint when the value is missing. */
  missing: string;
}

/** The home's header: greeting over the illustration, and the card "Resumo de hoje". */
export function HomeHero({ scope }: { scope: string }) {
  const store = usePageStore();
  const theme = useTheme();
  const now = new Date();
  // Every figure follows the panel's scope.
  const tasks = widget_query(() => command_call("tasks_open", { limit: 50, scope }), [scope]);
  const month = { scope, from: month_first(now), to: month_last(now) };
  const finance = widget_query(() => command_call("finance_list", month), [scope, month.from]);
  const deals = widget_query(() => command_call("crm_opportunities", { scope }), [scope]);

  const notes = store.index.last?.notes;
  const rows: SummaryRow[] = [
    { label: "Tarefas abertas", to: "/projetos", value: String(tasks.data === null ? 0 : open_count(tasks.data)), missing: "" },
    {
      label: "A receber no mês",
      to: "/financas",
      value: finance.data === null ? null : money_text(receivable_month(finance.data, now)),
      missing: "—",
    },
    {
      label: "Pipeline aberto",
      to: "/crm",
      value: deals.data === null ? null : money_text(pipeline_open(deals.data)),
      missing: "—",
    },
    { label: "Conhecimento", to: "/cerebro", value: typeof notes === "number" ? `${notes} notas` : null, missing: "Não conectado" },
    { label: "Assistente de IA", to: "/configuracoes", value: ai_row(store.settings), missing: "Não configurado" },
  ];

  return (
    <section aria-label="Cabeçalho do Início" className="relative overflow-hidden border-b border-line bg-panel">
      <img
        key={theme}
        src={garden_src(theme)}
        alt=""
        aria-hidden
        className="absolute inset-0 h-full w-full object-cover"
        style={{ imageRendering: "pixelated", animation: "q-fade 0.8s ease-out" }}
      />
      <div
        className="absolute inset-0"
        style={{
          background:
            "linear-gradient(90deg, var(--t-bg) 0%, color-mix(in srgb, var(--t-bg) 92%, transparent) 34%, color-mix(in srgb, var(--t-bg) 35%, transparent) 62%, transparent 100%)",
        }}
      />
      <div className="absolute inset-x-0 bottom-0 h-24" style={{ background: "linear-gradient(0deg, var(--t-panel), transparent)" }} />
      <p className="absolute top-6 left-12 font-mono text-[10.5px] tracking-[0.14em] text-muted uppercase">01 · Início</p>

      <div className="relative mx-auto grid min-h-[440px] max-w-[1200px] grid-cols-[1.15fr_0.85fr] items-center gap-10 px-16 pt-14 pb-24">
        <div className="min-w-0" style={rise(0.05)}>
          <p className="font-mono text-[11px] font-semibold tracking-[0.14em] text-accent uppercase">
            {greeting_text(now, store.settings["profile.name"])}
          </p>
          <h1 className="mt-4 font-serif text-[52px] leading-[1.08]">
            O que vamos <em className="text-accent">resolver</em> hoje?
          </h1>
          <p className="mt-4 max-w-[448px] text-[16px] text-muted">
            Toda a sua operação, num núcleo só. Peça ao Quorvelle ou comece por um atalho.
          </p>
        </div>
        <div className="flex justify-end">
          <aside
            aria-label="Resumo de hoje"
            className="w-full max-w-[340px] rounded-lg border border-line-strong p-5 backdrop-blur"
            style={{
              background: "color-mix(in srgb, var(--t-card) 92%, transparent)",
              boxShadow: "0 12px 32px -12px color-mix(in srgb, var(--t-accent) 30%, transparent)",
              ...rise(0.1),
            }}
          >
            <p className="font-mono text-[10.5px] tracking-[0.14em] text-muted uppercase">Hoje</p>
            <p className="mt-1 font-serif text-[20px]">{today_long(now)}</p>
            <ul className="mt-3 divide-y divide-line">
              {rows.map((r) => (
                <li key={r.label}>
                  <Link to={r.to} className="group flex items-baseline justify-between gap-3 py-2 text-[13.5px]">
                    <span className="text-muted group-hover:text-fg">{r.label}</span>
                    {r.value === null ? (
                      <span className="text-faint">{r.missing}</span>
                    ) : (
                      <span className="truncate font-medium">{r.value}</span>
                    )}
                  </Link>
                </li>
              ))}
            </ul>
            <p className="mt-3 flex items-center gap-2 text-[12.5px] text-muted">
              <span className="size-2 rounded-full bg-ok" aria-hidden />
              Tudo local, nada enviado para fora
            </p>
          </aside>
        </div>
      </div>
    </section>
  );
}
