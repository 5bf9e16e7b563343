import {
  Bot,
  Brain,
  CalendarDays,
  ChartNoAxesColumn,
  ClipboardList,
  FileInput,
  FilePenLine,
  FolderKanban,
  GraduationCap,
  HandCoins,
  LayoutGrid,
  type LucideIcon,
  Megaphone,
  MessageSquare,
  Package,
  Radar,
  ScrollText,
  Settings,
  Share2,
  Timer,
  Users,
  Wallet,
  Workflow,
} from "lucide-react";
import type { ArtNumber } from "../kit/pictures";

/** One screen of the program. */
export interface Module {
  path: string;
  label: string;
  code: string;
  /** The glyph's name in the icon set. */
  icon: string;
  summary: string;
  /** The plan phase in which the module arrives. */
  phase: number;
}

export interface Section {
  label: string;
  items: Module[];
}

const m = (path: string, label: string, code: string, icon: string, phase: number, summary: string): Module => ({
  path,
  label,
  code,
  icon,
  summary,
  phase,
});

export const ModuleCatalogue: Section[] = [
  {
    label: "Núcleo",
    items: [
      m("/", "Início", "OVERVIEW", "layout-grid", 2, "Seu dia, indicadores e o que precisa de atenção."),
      m("/painel", "Painel do negócio", "BUSINESS", "chart-no-axes-column", 12, "Receita por mês e por cliente, ticket médio, funil e o que cobrar."),
      m("/chat", "Chat", "CHAT", "message-square", 3, "Converse com o Quorvelle e execute ações internas com confirmação."),
      m("/tutorial", "Tutorial", "TUTORIAL", "graduation-cap", 14, "Trilhas por modelo de operação, com passo a passo e guia dentro de cada tela."),
      m("/bots", "Bots", "BOTS", "bot", 5, "Especialistas de Segurança, Jurídico, Marketing, Vendas, Finanças e Tecnologia."),
      m("/cerebro", "Conhecimento", "BRAIN", "brain", 2.5, "Monte ou conecte sua base de conhecimento; busca e respostas com fonte na fase 3."),
    ],
  },
  {
    label: "Trabalho",
    items: [
      m("/projetos", "Projetos", "PROJECTS", "folder-kanban", 4, "Organizações, projetos, tarefas, Kanban e lista."),
      m("/horas", "Horas", "HOURS", "timer", 12, "Cronômetro por tarefa e cliente; horas viram recibo ou proposta."),
      m("/relatorios", "Relatórios", "REPORTS", "clipboard-list", 12, "Relatório do projeto e extrato do mês para o cliente, em PDF ou página."),
      m("/calendario", "Calendário", "CALENDAR", "calendar-days", 4, "Prazos, reuniões, vencimentos e publicações num só lugar."),
    ],
  },
  {
    label: "Comercial",
    items: [
      m("/crm", "CRM e Funil", "CRM", "users", 6, "Empresas, contatos e oportunidades nos 10 estágios do funil."),
      m("/briefing", "Briefing", "BRIEFING", "scroll-text", 12, "Tudo sobre o cliente numa folha antes da reunião, com a fonte de cada item."),
      m("/modelos", "Modelos de negócio", "MODELS", "package", 12, "Pacotes prontos por área: projeto, proposta, contrato e parcelas montados de uma vez."),
      m("/prospeccao", "Prospecção", "PROSPECT", "radar", 7, "Descoberta e qualificação de empresas por nicho e cidade."),
      m("/contratos", "Contratos", "DOCS", "file-pen-line", 8, "Propostas, contratos e recibos com versões e parcelas."),
    ],
  },
  {
    label: "Marketing",
    items: [
      m("/campanhas", "Campanhas", "CAMPAIGNS", "megaphone", 10, "Investimento, leads, CPL, CAC, ROAS e atribuição."),
      m("/social", "Social", "SOCIAL", "share-2", 9, "Calendário editorial, rascunhos, aprovação e publicação."),
    ],
  },
  {
    label: "Operação",
    items: [
      m("/financas", "Finanças", "FINANCE", "wallet", 4, "Receitas, despesas, contas, orçamentos e fluxo de caixa."),
      m("/cobranca", "Cobrança", "CHARGES", "hand-coins", 12, "Parcelas atrasadas e da semana com mensagem de cobrança pronta e calendário de recebimentos."),
      m("/importar", "Importar dados", "IMPORT", "file-input", 12, "Traga Notion, Trello e planilhas de finanças e contatos, com desfazer."),
      m("/automacoes", "Automações", "AUTOMATION", "workflow", 12, "Gatilhos, condições e ações com histórico e confirmação."),
    ],
  },
];

/** The settings module, which belongs to no section. */
export const SETTINGS_MODULE: Module = m(
  "/configuracoes",
  "Configurações",
  "SETTINGS",
  "settings",
  2,
  "Provedores de IA, privacidade, vault, backups e organizações.",
);

/** Every module in catalogue order, then the settings module: 22 in all. */
export const ALL_MODULES: Module[] = [...ModuleCatalogue.flatMap((s) => s.items), SETTINGS_MODULE];

/** The glyph of each icon name the catalogue uses. */
export const MODULE_ICONS: Record<string, LucideIcon> = {
  "layout-grid": LayoutGrid,
  "chart-no-axes-column": ChartNoAxesColumn,
  "message-square": MessageSquare,
  "graduation-cap": GraduationCap,
  bot: Bot,
  brain: Brain,
  "folder-kanban": FolderKanban,
  timer: Timer,
  "clipboard-list": ClipboardList,
  "calendar-days": CalendarDays,
  users: Users,
  "scroll-text": ScrollText,
  package: Package,
  radar: Radar,
  "file-pen-line": FilePenLine,
  megaphone: Megaphone,
  "share-2": Share2,
  wallet: Wallet,
  "hand-coins": HandCoins,
  "file-input": FileInput,
  workflow: Workflow,
  settings: Settings,
};

export function module_icon(mod: Module): LucideIcon {
  return MODULE_ICONS[mod.icon] ?? LayoutGrid;
}

/** Which page illustration stands behind each module's header; any other module takes 1. */
export const MODULE_ART: Record<string, ArtNumber> = {
  "/chat": 2,
  "/bots": 2,
  "/cerebro": 4,
  "/projetos": 6,
  "/calendario": 5,
  "/financas": 6,
  "/crm": 1,
  "/prospeccao": 5,
  "/contratos": 4,
  "/campanhas": 1,
  "/social": 3,
  "/automacoes": 2,
  "/configuracoes": 3,
};

export function module_art(mod: Module): ArtNumber {
  return MODULE_ART[mod.path] ?? 1;
}

/** The module whose path is exactly `path`, or null. */
export function module_by_path(path: string): Module | null {
  return ALL_MODULES.find((x) => x.path === path) ?? null;
}

/**
 * The module of a route path: the first whose path matches ("/" only itself, any other its path
 * and below); "Início" when none matches.
 */
export function module_for_location(path: string): Module {
  return ALL_MODULES.find((x) => (x.path === "/" ? path === "/" : path.startsWith(x.path))) ?? ALL_MODULES[0];
}
