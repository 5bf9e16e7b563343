// The eight operation models: each arranges the program for one kind of business in one step
// (the menu, a ready board in Projetos and the home widgets). The choice is the setting
// `ui.segment`; `tudo` keeps the user's own arrangement.
import { command_call } from "../bridge/command";
import { STORAGE_KEYS, storage_read, storage_remove, storage_write } from "../events/storage";
import { HOME_DEFAULT_WIDGETS, type HomeLayout, grid_place_all } from "../home/widgets";
import { MENU_MODULES, type MenuConfig, menu_normalise } from "../menu/menu";
import { PageStore, setting_text, setting_write } from "../store/page_store";

export type ProspectNote = "ligada" | "desligada" | "opcional";

export interface OperationModel {
  id: string;
  name: string;
  /** The model named in running text, after "para". */
  short: string;
  about: string;
  /** The glyph's name in the icon set. */
  icon: string;
  sections: Array<[string, string[]]>;
  names: Record<string, string>;
  board: string;
  columns: string[];
  widgets: string[];
  prospect: ProspectNote;
  prospectText: string;
  extra: string;
}

export const OPERATION_MODELS: OperationModel[] = [
  {
    id: "clinica",
    name: "Clínica ou estúdio",
    short: "clínica ou estúdio",
    about: "Atendimentos, retornos e mensalidades",
    icon: "heart-pulse",
    sections: [
      ["", ["/", "/chat"]],
      ["Atender", ["/calendario", "/crm", "/projetos"]],
      ["Dinheiro", ["/cobranca", "/financas"]],
      ["Divulgar", ["/social", "/automacoes"]],
    ],
    names: { "/calendario": "Agenda", "/crm": "Pacientes", "/projetos": "Atendimentos" },
    board: "Atendimentos",
    columns: ["Primeiro contato", "Agendado", "Em tratamento", "Retorno", "Alta"],
    widgets: ["agenda", "cobrancas", "followups", "quadro", "posts"],
    prospect: "desligada",
    prospectText:
      "Clínica costuma receber gente por indicação e Instagram. Dá para ligar depois e buscar empresas para convênio.",
    extra: "O CRM aparece com o nome Pacientes e o Calendário como Agenda.",
  },
  {
    id: "sites",
    name: "Vende sites",
    short: "quem vende sites",
    about: "Prospecção, proposta, projeto e manutenção",
    icon: "code",
    sections: [
      ["", ["/", "/painel", "/chat", "/cerebro"]],
      ["Vender", ["/prospeccao", "/crm", "/briefing", "/contratos", "/modelos"]],
      ["Entregar", ["/projetos", "/horas", "/calendario"]],
      ["Dinheiro", ["/cobranca", "/financas"]],
    ],
    names: {},
    board: "Sites",
    columns: ["Briefing", "Layout", "Montagem", "Publicação", "30 dias de ajustes"],
    widgets: ["leads", "funil", "quadro", "cobrancas", "receita"],
    prospect: "ligada",
    prospectText:
      "Google Maps na sua cidade, com a nota ICP pelo que você definir (por exemplo: tem Instagram, não tem site). Você ajusta os pesos.",
    extra: "O pacote Site institucional dos Modelos de negócio monta proposta, contrato e parcelas de uma vez.",
  },
  {
    id: "agencia",
    name: "Agência",
    short: "agência",
    about: "Vários clientes, posts e aprovação",
    icon: "layers",
    sections: [
      ["", ["/", "/painel", "/chat"]],
      ["Entregar", ["/projetos", "/social", "/campanhas", "/horas", "/relatorios"]],
      ["Clientes", ["/crm", "/contratos", "/cobranca"]],
      ["Assistentes", ["/bots"]],
    ],
    names: {},
    board: "Pedidos dos clientes",
    columns: ["Pedido", "Produção", "Aprovação do cliente", "Agendado", "Publicado"],
    widgets: ["posts", "quadro", "horas", "cobrancas", "funil"],
    prospect: "opcional",
    prospectText: "Fica guardada em Mais módulos. Ligue quando quiser buscar clientes por segmento e cidade.",
    extra: "Relatório do mês para o cliente e horas por cliente já no menu.",
  },
  {
    id: "freela",
    name: "Freelancer",
    short: "freelancer",
    about: "Projetos de vários clientes e horas",
    icon: "user",
    sections: [
      ["", ["/", "/chat", "/cerebro"]],
      ["Trabalho", ["/projetos", "/horas", "/calendario", "/relatorios"]],
      ["Dinheiro", ["/contratos", "/cobranca", "/financas"]],
    ],
    names: {},
    board: "Trabalhos",
    columns: ["A fazer", "Fazendo", "Revisão do cliente", "Feito"],
    widgets: ["tarefas", "horas", "cobrancas", "receita", "agenda"],
    prospect: "desligada",
    prospectText: "Sem busca ativa. Clientes, contratos e cobrança continuam à mão.",
    extra: "O cronômetro fica no menu; as horas viram recibo com um clique.",
  },
  {
    id: "consultor",
    name: "Consultor",
    short: "consultor",
    about: "Diagnóstico, plano e reuniões",
    icon: "target",
    sections: [
      ["", ["/", "/chat", "/cerebro"]],
      ["Clientes", ["/briefing", "/crm", "/calendario"]],
      ["Entregar", ["/projetos", "/horas", "/relatorios"]],
      ["Dinheiro", ["/contratos", "/cobranca"]],
    ],
    names: {},
    board: "Consultorias",
    columns: ["Diagnóstico", "Plano", "Execução", "Acompanhamento"],
    widgets: ["agenda", "followups", "quadro", "horas", "cobrancas"],
    prospect: "opcional",
    prospectText: "Guardada. Útil se você faz busca ativa por empresas de um setor.",
    extra: "Briefing antes de cada reunião logo no começo do menu.",
  },
  {
    id: "conteudo",
    name: "Produz conteúdo",
    short: "quem produz conteúdo",
    about: "Ideias, gravação, marcas e posts",
    icon: "play",
    sections: [
      ["", ["/", "/chat", "/cerebro"]],
      ["Produzir", ["/social", "/calendario", "/projetos", "/campanhas"]],
      ["Marcas", ["/crm", "/contratos", "/financas"]],
    ],
    names: { "/crm": "Marcas" },
    board: "Produção",
    columns: ["Ideia", "Roteiro", "Gravação", "Edição", "Publicado"],
    widgets: ["posts", "quadro", "receita", "followups"],
    prospect: "desligada",
    prospectText: "As marcas chegam até você. O CRM aparece com o nome Marcas.",
    extra: "O calendário editorial fica no Social.",
  },
  {
    id: "b2b",
    name: "Vendas B2B",
    short: "vendas B2B",
    about: "Prospecção ativa e funil longo",
    icon: "trending-up",
    sections: [
      ["", ["/", "/painel", "/chat"]],
      ["Vender", ["/prospeccao", "/crm", "/briefing", "/contratos"]],
      ["Entregar", ["/projetos"]],
      ["Dinheiro", ["/cobranca", "/financas"]],
      ["Marketing", ["/campanhas"]],
      ["Assistentes", ["/bots", "/automacoes"]],
    ],
    names: {},
    board: "Implantações",
    columns: ["Kickoff", "Configuração", "Treinamento", "Entregue"],
    widgets: ["followups", "funil", "leads", "receita"],
    prospect: "ligada",
    prospectText: "Campanhas segmento × cidade, triagem um por um e mensagem com IA no WhatsApp.",
    extra: "O bot de Vendas fica no menu, em Assistentes.",
  },
  {
    id: "pessoal",
    name: "Vida pessoal",
    short: "a vida pessoal",
    about: "Tarefas, contas e ideias",
    icon: "house",
    sections: [
      ["", ["/", "/chat", "/cerebro"]],
      ["Dia a dia", ["/projetos", "/calendario", "/financas"]],
    ],
    names: {},
    board: "Minhas coisas",
    columns: ["Caixa de entrada", "Próximas ações", "Esperando", "Feito"],
    widgets: ["tarefas", "agenda", "contas", "cerebro"],
    prospect: "desligada",
    prospectText: "Nada de comercial: CRM, contratos e prospecção ficam guardados.",
    extra: "Finanças, tarefas e notas, sem o resto.",
  },
];

/** The ninth choice: keeps the current arrangement and applies nothing. */
export const KEEP_SEGMENT = "tudo";

/** The model with that id; none for `tudo`, the empty text and any other text. */
export function model_find(id: unknown): OperationModel | null {
  return OPERATION_MODELS.find((m) => m.id === id) ?? null;
}

/** The model's menu: its sections, then "Outros" with every other module, hidden. */
export function model_menu(model: OperationModel): MenuConfig {
  const named = new Set(model.sections.flatMap(([, items]) => items));
  const others = MENU_MODULES.map((m) => m.path).filter((p) => !named.has(p));
  return menu_normalise({
    sections: [...model.sections.map(([label, items]) => ({ label, items: [...items] })), { label: "Outros", items: others }],
    hidden: others,
    names: { ...model.names },
  });
}

/** The home layout a model starts with; the home screen's own widgets without a model. */
export function model_home(model: OperationModel | null): HomeLayout {
  return {
    current: "dia",
    boards: [{ id: "dia", name: "Dia a dia", widgets: grid_place_all(model ? model.widgets : HOME_DEFAULT_WIDGETS) }],
  };
}

export interface BoardColumn {
  id: null;
  name: string;
  color: string;
  wip: null;
  done: boolean;
}

/** A board's columns: the first grey, the last the done column in green, the others amber. */
export function board_columns(names: readonly string[]): BoardColumn[] {
  return names.map((name, i) => ({
    id: null,
    name,
    color: i === 0 ? "#8A93B4" : i === names.length - 1 ? "#1D6B45" : "#E0A800",
    wip: null,
    done: i === names.length - 1,
  }));
}

/** The arguments of `project_save` that create a model's board. */
export function board_project(model: OperationModel) {
  return {
    id: null,
    scope: "personal",
    name: model.board,
    description: `Quadro montado para ${model.short}.`,
    setup: { methods: ["kanban"], preset: null, focusRule: null, reviewDay: null, columns: board_columns(model.columns) },
  };
}

/** True when a project of that name exists (letter case and surrounding spaces ignored). */
export function board_exists(projects: unknown, board: string): boolean {
  if (!Array.isArray(projects)) return false;
  const want = board.toLowerCase();
  return projects.some((p) => typeof p?.name === "string" && p.name.trim().toLowerCase() === want);
}

/**
 * Applies a model: the board (when asked and not there yet), then the menu, the home layout, the
 * banner and, last, `ui.segment`, each awaited. A failure stops the apply and is thrown; what
 * was written before stays.
 */
export async function segment_apply(model: OperationModel, createBoard: boolean): Promise<void> {
  if (createBoard) {
    let projects: unknown = [];
    try {
      projects = await command_call("projects_list");
    } catch {
      projects = [];
    }
    if (!board_exists(projects, model.board)) await command_call("project_save", board_project(model));
  }
  await setting_write("ui.menu", model_menu(model));
  await setting_write("ui.home", model_home(model));
  await setting_write("ui.banner.closed", false);
  await setting_write("ui.segment", model.id);
}

/** Keeps the user's own arrangement. */
export function segment_keep(): Promise<void> {
  return setting_write("ui.segment", KEEP_SEGMENT);
}

/** Brings the chooser back, remembering the current choice so that it can be cancelled. */
export function segment_reopen(): Promise<void> {
  storage_write(STORAGE_KEYS.segmentPrev, setting_text(PageStore.get().settings, "ui.segment"));
  return setting_write("ui.segment", "");
}

/** The choice before the chooser was reopened; empty when none is stored. */
export function segment_previous(): string {
  return storage_read(STORAGE_KEYS.segmentPrev, "");
}

/** The chooser's cancel: restores the remembered choice, touching nothing else. */
export async function segment_cancel(previous: string): Promise<void> {
  storage_remove(STORAGE_KEYS.segmentPrev);
  await setting_write("ui.segment", previous);
}

/** The modules the preview lists and the count it gives of each side. */
export function model_preview(model: OperationModel) {
  const menu = model_menu(model);
  const hidden = new Set(menu.hidden);
  const shown = menu.sections.flatMap((s) => s.items.filter((p) => !hidden.has(p)));
  return { shown, hiddenCount: menu.hidden.length, line: `${shown.length} módulos no menu · ${menu.hidden.length} guardados em Mais módulos` };
}
