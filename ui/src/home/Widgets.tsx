// The bodies of the fourteen home widgets: each asks for its data and draws what bodies.ts makes of it.
import { Brain, FilePen, type LucideIcon, SquareCheck, UserPlus, Wallet } from "lucide-react";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { usePageStore } from "../store/page_store";
import {
  agenda_rows,
  atalhos_links,
  cerebro_figure,
  cobrancas_view,
  contas_view,
  followups_rows,
  funil_bars,
  horas_view,
  lancamentos_rows,
  leads_view,
  posts_chips,
  quadro_bars,
  receita_view,
  tarefas_rows,
  widget_call,
  type FigureLine,
} from "./bodies";
import { WARN_CLASS, WidgetBars, WidgetFigure, WidgetList, WidgetNote, WidgetState } from "./WidgetKit";
import { widget_command } from "./widget_query";

interface BodyProps {
  scope: string;
  visible: (path: string) => boolean;
}

function NoteLink({ to, children }: { to: string; children: ReactNode }) {
  return (
    <Link to={to} className="font-medium text-link hover:underline">
      {children}
    </Link>
  );
}

/** A widget that reads one command: its call for this render, its states, then `draw` of the data. */
function Queried({ id, scope, draw }: { id: string; scope: string; draw: (data: unknown, now: Date) => ReactNode }) {
  const now = new Date();
  const query = widget_command(widget_call(id, scope, now)!);
  return <WidgetState query={query}>{(data) => draw(data, now)}</WidgetState>;
}

function FigureWithText({ view }: { view: FigureLine }) {
  return (
    // Beside the figure, or under it on a narrow card: two lines that fit a one-row card, never a scroll.
    <div className="flex flex-wrap items-baseline gap-x-3">
      <WidgetFigure>{view.figure}</WidgetFigure>
      <span className={`max-w-full truncate text-[13px] leading-4 ${view.warn ? WARN_CLASS : "text-muted"}`} title={view.text}>
        {view.text}
      </span>
    </div>
  );
}

function Tarefas({ scope }: BodyProps) {
  return (
    <Queried
      id="tarefas"
      scope={scope}
      draw={(data) => {
        const rows = tarefas_rows(data);
        if (rows.length === 0)
          return (
            <WidgetNote>
              Nenhuma tarefa aberta. <NoteLink to="/projetos">Criar em Projetos</NoteLink>
            </WidgetNote>
          );
        return <WidgetList rows={rows} />;
      }}
    />
  );
}

function Quadro({ scope }: BodyProps) {
  return (
    <Queried
      id="quadro"
      scope={scope}
      draw={(data) => {
        const bars = quadro_bars(data);
        if (bars.length === 0) return <WidgetNote>Nenhuma tarefa aberta nos quadros.</WidgetNote>;
        return <WidgetBars bars={bars} labelWidth={120} />;
      }}
    />
  );
}

function Agenda({ scope }: BodyProps) {
  return (
    <Queried
      id="agenda"
      scope={scope}
      draw={(data) => {
        const rows = agenda_rows(data);
        if (rows.length === 0)
          return (
            <WidgetNote>
              Nada marcado para hoje. <NoteLink to="/calendario">Abrir o calendário</NoteLink>
            </WidgetNote>
          );
        return <WidgetList rows={rows} />;
      }}
    />
  );
}

function Receita({ scope }: BodyProps) {
  return (
    <Queried
      id="receita"
      scope={scope}
      draw={(data) => {
        const v = receita_view(data);
        return (
          <div className="flex flex-col gap-1">
            <WidgetFigure>{v.received}</WidgetFigure>
            <p className="text-[13px] text-muted">{v.line}</p>
            {v.empty && <WidgetNote>Nenhuma receita lançada neste mês.</WidgetNote>}
          </div>
        );
      }}
    />
  );
}

function Contas({ scope }: BodyProps) {
  return <Queried id="contas" scope={scope} draw={(data, now) => <FigureWithText view={contas_view(data, now)} />} />;
}

function Lancamentos({ scope }: BodyProps) {
  return (
    <Queried
      id="lancamentos"
      scope={scope}
      draw={(data) => {
        const rows = lancamentos_rows(data);
        if (rows.length === 0) return <WidgetNote>Nenhum lançamento registrado.</WidgetNote>;
        return <WidgetList rows={rows} />;
      }}
    />
  );
}

function Cerebro() {
  const store = usePageStore();
  const figure = cerebro_figure(store.settings, store.index);
  if (figure === null)
    return (
      <WidgetNote>
        Não conectado. <NoteLink to="/cerebro">Conectar</NoteLink>
      </WidgetNote>
    );
  return (
    <div className="flex items-baseline gap-2">
      <WidgetFigure>{figure}</WidgetFigure>
      <span className="text-[13px] text-muted">notas no índice</span>
    </div>
  );
}

export const LINK_ICONS: Record<string, LucideIcon> = {
  "square-check": SquareCheck,
  wallet: Wallet,
  "user-plus": UserPlus,
  "file-pen": FilePen,
  brain: Brain,
};

function Atalhos({ visible }: BodyProps) {
  return (
    <div className="flex flex-wrap gap-2">
      {atalhos_links(visible).map((l) => {
        const Icon = LINK_ICONS[l.icon];
        return (
          <Link
            key={l.path}
            to={l.path}
            className="inline-flex h-9 items-center gap-2 rounded-md border border-line-strong px-3 text-[13px] font-medium hover:bg-raised"
          >
            <Icon size={15} strokeWidth={1.8} className="text-accent" aria-hidden />
            {l.label}
          </Link>
        );
      })}
    </div>
  );
}

function Cobrancas({ scope }: BodyProps) {
  return <Queried id="cobrancas" scope={scope} draw={(data, now) => <FigureWithText view={cobrancas_view(data, now)} />} />;
}

const HOUR_TONES = { today: "bg-accent", some: "bg-accent/40", none: "bg-raised" };

function Horas({ scope }: BodyProps) {
  return (
    <Queried
      id="horas"
      scope={scope}
      draw={(data, now) => {
        const v = horas_view(data, now);
        return (
          // The bars narrow before the total does; their strip stays inside a one-row card.
          <div className="flex items-end justify-between gap-3">
            <WidgetFigure>{v.total}</WidgetFigure>
            <div role="img" aria-label="Horas por dia da semana" className="flex h-[32px] min-w-0 items-end gap-1">
              {v.bars.map((b) => (
                <span
                  key={b.day}
                  title={b.tooltip}
                  className={`block w-3 min-w-1.5 shrink rounded-sm ${HOUR_TONES[b.tone]}`}
                  style={{ height: `${b.height}%` }}
                />
              ))}
            </div>
          </div>
        );
      }}
    />
  );
}

function Funil({ scope }: BodyProps) {
  const vocab = usePageStore().settings["ui.vocab"];
  return (
    <Queried
      id="funil"
      scope={scope}
      draw={(data) => {
        const bars = funil_bars(data, vocab);
        if (bars === null)
          return (
            <WidgetNote>
              Nenhuma oportunidade em aberto. <NoteLink to="/crm">Abrir o funil</NoteLink>
            </WidgetNote>
          );
        return <WidgetBars bars={bars} labelWidth={130} />;
      }}
    />
  );
}

function Followups({ scope }: BodyProps) {
  return (
    <Queried
      id="followups"
      scope={scope}
      draw={(data, now) => {
        const rows = followups_rows(data, now);
        if (rows.length === 0) return <WidgetNote>Nenhum follow-up para os próximos dias.</WidgetNote>;
        return <WidgetList rows={rows} />;
      }}
    />
  );
}

function Leads({ scope }: BodyProps) {
  return (
    <Queried
      id="leads"
      scope={scope}
      draw={(data) => {
        const v = leads_view(data);
        if (v === null)
          return (
            <WidgetNote>
              Nenhum lead novo para triar. <NoteLink to="/prospeccao">Buscar empresas</NoteLink>
            </WidgetNote>
          );
        return (
          <div className="flex flex-col gap-1">
            <WidgetNote>{v.line}</WidgetNote>
            <WidgetList rows={v.rows} />
          </div>
        );
      }}
    />
  );
}

function Posts({ scope }: BodyProps) {
  return (
    <Queried
      id="posts"
      scope={scope}
      draw={(data, now) => {
        const chips = posts_chips(data, now);
        if (chips.length === 0) return <WidgetNote>Nenhum post marcado para os próximos 7 dias.</WidgetNote>;
        return (
          <div className="flex flex-wrap gap-2">
            {chips.map((c, i) => (
              <span key={i} className="max-w-[240px] truncate rounded-md border border-line bg-raised px-2.5 py-1 text-[12.5px]">
                {c}
              </span>
            ))}
          </div>
        );
      }}
    />
  );
}

const BODIES: Record<string, (p: BodyProps) => ReactNode> = {
  tarefas: Tarefas,
  quadro: Quadro,
  agenda: Agenda,
  receita: Receita,
  contas: Contas,
  lancamentos: Lancamentos,
  cobrancas: Cobrancas,
  horas: Horas,
  funil: Funil,
  followups: Followups,
  leads: Leads,
  posts: Posts,
  cerebro: Cerebro,
  atalhos: Atalhos,
};

/** The body of a widget for the panel's scope and the menu's visibility test. */
export function widget_body(id: string, scope: string, visible: (path: string) => boolean): ReactNode {
  const Body = BODIES[id];
  return Body ? <Body scope={scope} visible={visible} /> : null;
}
