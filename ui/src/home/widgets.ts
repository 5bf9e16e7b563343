// The home screen's widgets and the 12-column grid they are placed on.

export interface WidgetDef {
  id: string;
  name: string;
  about: string;
  /** Route path of the module the widget belongs to; its visibility decides whether it shows. */
  module: string;
  w: number;
  h: number;
}

const w = (id: string, name: string, about: string, module: string, width: number, height: number): WidgetDef => ({
  id,
  name,
  about,
  module,
  w: width,
  h: height,
});

/** Every widget, in the order the editor lists them. */
export const WidgetCatalogue: WidgetDef[] = [
  w("tarefas", "Tarefas abertas", "As próximas por prazo", "/projetos", 4, 2),
  w("quadro", "Quadro resumido", "Quantas tarefas em cada coluna", "/projetos", 6, 2),
  w("agenda", "Agenda de hoje", "Tarefas com horário hoje", "/calendario", 4, 2),
  w("receita", "Receita do mês", "Recebido e previsto", "/financas", 4, 2),
  w("contas", "Contas a pagar", "Despesas do mês em aberto", "/financas", 4, 1),
  w("lancamentos", "Lançamentos recentes", "Últimas receitas e despesas", "/financas", 6, 2),
  w("cobrancas", "Cobranças da semana", "Atrasadas e as que vencem", "/cobranca", 4, 1),
  w("horas", "Horas da semana", "Total e por dia", "/horas", 4, 1),
  w("funil", "Funil comercial", "Oportunidades por estágio", "/crm", 6, 2),
  w("followups", "Próximos follow-ups", "Quem chamar hoje e nos próximos dias", "/crm", 4, 2),
  w("leads", "Leads novos da prospecção", "Para triar, pela nota ICP", "/prospeccao", 4, 2),
  w("posts", "Posts da semana", "O que sai nos próximos 7 dias", "/social", 6, 1),
  w("cerebro", "Conhecimento", "Notas no índice", "/cerebro", 3, 1),
  w("atalhos", "Atalhos", "Criar tarefa, lançamento, oportunidade…", "/", 5, 1),
];

export function widget_def(id: string): WidgetDef | null {
  return WidgetCatalogue.find((d) => d.id === id) ?? null;
}

/** One widget on a panel: first column and row (from 0) and its size in columns and rows. */
export interface WidgetPlacement {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface SavedPanel {
  id: string;
  name: string;
  widgets: WidgetPlacement[];
}

/** The stored value of `ui.home`. */
export interface HomeLayout {
  current: string;
  boards: SavedPanel[];
}

export const GRID_COLUMNS = 12;

export function grid_overlaps(a: WidgetPlacement, b: WidgetPlacement): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/** The first free position for a widget of this size: rows from the top, columns from the left. */
function first_free(placed: WidgetPlacement[], id: string, width: number, height: number): WidgetPlacement {
  for (let y = 0; ; y++) {
    for (let x = 0; x <= GRID_COLUMNS - width; x++) {
      const p = { id, x, y, w: width, h: height };
      if (!placed.some((q) => grid_overlaps(p, q))) return p;
    }
  }
}

/** Places the widgets in order at their catalogue sizes; ids the catalogue lacks are skipped. */
export function grid_place_all(ids: readonly string[]): WidgetPlacement[] {
  const placed: WidgetPlacement[] = [];
  for (const id of ids) {
    const def = widget_def(id);
    if (def) placed.push(first_free(placed, id, def.w, def.h));
  }
  return placed;
}

/** The home screen's own widgets when no operation model gives any. */
export const HOME_DEFAULT_WIDGETS = ["tarefas", "receita", "cobrancas", "funil", "followups", "cerebro"];
