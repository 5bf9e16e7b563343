// The built-in business-model packages: the work of each kind of job in stages of timed tasks,
// its optional extras, the way of charging and the proposal and contract texts. They live here,
// not in the database; the back end sees a package only when it is applied.

export type AreaKey = "design" | "consultoria" | "dev" | "social" | "outro";
export type PayWhen = "inicio" | "meio" | "fim";

export interface ModelTask {
  title: string;
  /** Whole minutes. */
  min: number;
}
export interface ModelStage {
  name: string;
  tasks: ModelTask[];
}
export interface PayShare {
  pct: number;
  when: PayWhen;
}

/** The contents of a model: a built-in package without its `key`, or a user model's `data`. */
export interface ModelPackage {
  area: string;
  name: string;
  about: string;
  kind: "fechado" | "mensal";
  weeks: number;
  months: number;
  payDay: number;
  validDays: number;
  pay: PayShare[];
  stages: ModelStage[];
  extras: ModelStage[];
  proposal: string;
  contract: string;
  [other: string]: unknown;
}

export interface BuiltinPackage extends ModelPackage {
  key: string;
}

export const AREAS: ReadonlyArray<{ key: AreaKey; label: string }> = [
  { key: "design", label: "Design" },
  { key: "consultoria", label: "Consultoria" },
  { key: "dev", label: "Desenvolvimento" },
  { key: "social", label: "Social media" },
  { key: "outro", label: "Outra área" },
];

export function is_area(key: unknown): key is AreaKey {
  return AREAS.some((a) => a.key === key);
}

/** The label of an area key; an unknown key is shown as it is. */
export function area_label(key: string): string {
  return AREAS.find((a) => a.key === key)?.label ?? key;
}

/** The placeholders the editor offers, in order. */
export const PLACEHOLDERS: ReadonlyArray<{ field: string; label: string }> = [
  { field: "{{escopo}}", label: "O que entra (etapas e extras marcados)" },
  { field: "{{prazo}}", label: "Prazo com as datas" },
  { field: "{{cliente.nome}}", label: "Nome do cliente" },
  { field: "{{contato.nome}}", label: "Nome do contato" },
  { field: "{{marca.nome}}", label: "Seu nome ou empresa" },
  { field: "{{documento.total}}", label: "Total" },
  { field: "{{documento.parcelas}}", label: "Parcelas" },
  { field: "{{documento.validade}}", label: "Validade da proposta" },
];

export const RIGHTS_CLAUSE =
  "Direitos.** Os direitos de uso do que foi criado passam à CONTRATANTE depois do pagamento total. Arquivos abertos só se combinados no item 1. A CONTRATADA pode mostrar o trabalho no portfólio, salvo pedido por escrito.";
export const SECRECY_CLAUSE = "Sigilo.** As partes guardam sigilo sobre informações internas uma da outra, durante e depois deste contrato.";
export const DATA_CLAUSE =
  "Dados pessoais.** Cada parte trata os dados pessoais a que tiver acesso só para cumprir este contrato, seguindo a LGPD.";

/** The proposal of every package, from its not-included and adjustments texts. */
export function proposal_text(not_included: string, adjustments: string): string {
  return [
    "Olá, {{contato.nome}}.",
    "Segue a proposta de {{marca.nome}} para {{cliente.nome}}.",
    "**O que está incluso**\n{{escopo}}",
    `**O que não está incluso**\n${not_included} Pedidos fora desta lista viram um orçamento à parte, combinado antes de começar.`,
    `**Ajustes**\n${adjustments}`,
    "**Prazo**\n{{prazo}}. O prazo conta a partir do aceite e das informações do cliente; cada dia de espera por resposta ou material empurra a entrega no mesmo tanto.",
    "**Investimento**\n{{documento.total}}, assim: {{documento.parcelas}}",
    "Esta proposta vale por {{documento.validade}}. Para aceitar, basta responder confirmando.",
  ].join("\n\n");
}

function contract_text(kind: "fechado" | "mensal", clauses: string[]): string {
  const n = clauses.length;
  const fixed = kind === "fechado";
  return [
    "**CONTRATANTE:** {{cliente.nome}}{{cliente.documento}}.\n**CONTRATADA:** {{marca.nome}}{{marca.documento}}.",
    fixed
      ? "**1. Objeto.** A CONTRATADA presta à CONTRATANTE os serviços abaixo:\n{{escopo}}"
      : "**1. Objeto.** A CONTRATADA presta à CONTRATANTE, todo mês, os serviços abaixo:\n{{escopo}}",
    fixed
      ? "**2. Prazo.** {{prazo}}. Atrasos da CONTRATANTE em responder ou enviar material empurram as entregas no mesmo tanto."
      : "**2. Vigência.** {{prazo}}. Depois disso, renova mês a mês até uma das partes avisar que não quer continuar.",
    fixed
      ? "**3. Valor e pagamento.** A CONTRATANTE paga {{documento.total}}, assim: {{documento.parcelas}} O atraso no pagamento suspende o trabalho até a regularização."
      : "**3. Valor e pagamento.** A CONTRATANTE paga {{documento.total}} no período, assim: {{documento.parcelas}} O atraso no pagamento suspende o trabalho até a regularização.",
    fixed
      ? "**4. Fora do escopo.** O que não está no item 1 é orçado à parte e só começa com aprovação por escrito (vale mensagem)."
      : "**4. Pedidos e prazos.** Os pedidos chegam por um canal combinado e entram numa fila. O que não couber nas horas do mês vai para o mês seguinte ou é orçado à parte.",
    ...clauses.map((c, i) => `**${i + 5}. ${c}`),
    fixed
      ? `**${n + 5}. Rescisão.** Qualquer parte pode encerrar este contrato com aviso de [15] dias. O trabalho já feito é pago.`
      : `**${n + 5}. Rescisão.** Qualquer parte pode encerrar com aviso de [30] dias. O mês em andamento é pago.`,
    `**${n + 6}. Foro.** Fica eleito o foro de [sua cidade] para resolver qualquer questão deste contrato.`,
  ].join("\n\n");
}

/** A stage from [title, hours] pairs; hours become whole minutes. */
function stage(name: string, ...tasks: Array<[string, number]>): ModelStage {
  return { name, tasks: tasks.map(([title, hours]) => ({ title, min: Math.round(hours * 60) })) };
}

interface Texts {
  key: string;
  area: AreaKey;
  name: string;
  about: string;
  stages: ModelStage[];
  extras: ModelStage[];
  notIncluded: string;
  adjustments: string;
  clauses: string[];
}

function fixed(p: Texts & { weeks: number; pay: PayShare[] }): BuiltinPackage {
  return {
    key: p.key,
    area: p.area,
    name: p.name,
    about: p.about,
    kind: "fechado",
    weeks: p.weeks,
    months: 0,
    payDay: 5,
    validDays: 15,
    pay: p.pay,
    stages: p.stages,
    extras: p.extras,
    proposal: proposal_text(p.notIncluded, p.adjustments),
    contract: contract_text("fechado", p.clauses),
  };
}

function monthly(p: Texts & { months: number; payDay: number }): BuiltinPackage {
  return {
    key: p.key,
    area: p.area,
    name: p.name,
    about: p.about,
    kind: "mensal",
    weeks: 4,
    months: p.months,
    payDay: p.payDay,
    validDays: 15,
    pay: [],
    stages: p.stages,
    extras: p.extras,
    proposal: proposal_text(p.notIncluded, p.adjustments),
    contract: contract_text("mensal", p.clauses),
  };
}

const HALF: PayShare[] = [
  { pct: 50, when: "inicio" },
  { pct: 50, when: "fim" },
];
const THIRDS: PayShare[] = [
  { pct: 40, when: "inicio" },
  { pct: 30, when: "meio" },
  { pct: 30, when: "fim" },
];
const UPFRONT: PayShare[] = [{ pct: 100, when: "inicio" }];

/** Every package, in catalogue order. */
export const PACKAGES: readonly BuiltinPackage[] = [
  fixed({
    key: "design-identidade",
    area: "design",
    name: "Identidade visual",
    weeks: 3,
    pay: HALF,
    about: "Briefing, pesquisa, 2 rotas de logo, ajustes e entrega do manual curto.",
    stages: [
      stage("Briefing e pesquisa", ["Reunião de briefing", 1], ["Pesquisa de referências e concorrentes", 2], ["Painel de referências", 1]),
      stage("Rotas de logo", ["Rascunhos", 3], ["Rota 1", 3], ["Rota 2", 3], ["Testes de aplicação", 1]),
      stage("Apresentação", ["Montar a apresentação", 1.5], ["Reunião de apresentação", 0.5]),
      stage("Ajustes", ["Rodada de ajustes 1", 2], ["Rodada de ajustes 2", 2], ["Aprovação final", 1]),
      stage("Manual e entrega", ["Cores, letras e usos", 2], ["Manual curto em PDF", 2], ["Exportar arquivos", 0.5], ["Entrega e reunião final", 0.5]),
    ],
    extras: [
      stage("Papelaria (cartão e timbrado)", ["Cartão de visita", 2], ["Papel timbrado", 1], ["Arquivos para a gráfica", 1]),
      stage("Kit para redes sociais", ["Avatar e capas", 1.5], ["3 modelos de post", 1.5]),
    ],
    notIncluded: "Fotos, ilustrações, impressão, registro da marca no INPI e aplicações além das listadas.",
    adjustments: "2 rodadas de ajuste depois da apresentação. Rodadas a mais são cobradas por hora.",
    clauses: [RIGHTS_CLAUSE],
  }),
  fixed({
    key: "design-site",
    area: "design",
    name: "Site institucional",
    weeks: 4,
    pay: THIRDS,
    about: "Até 5 páginas, layout, textos do cliente, publicação e 30 dias de ajustes.",
    stages: [
      stage("Briefing e conteúdo", ["Reunião de briefing", 1], ["Mapa do site", 1], ["Pedir textos e fotos", 0.5]),
      stage("Layout", ["Página inicial", 4], ["Páginas internas", 4], ["Versão para celular", 2]),
      stage("Aprovação", ["Apresentação do layout", 1], ["Ajustes do layout", 2]),
      stage("Montagem", ["Montar as páginas", 8], ["Formulário de contato", 1], ["SEO básico", 1]),
      stage("Publicação", ["Domínio e hospedagem", 1], ["Testes em navegadores e celular", 1], ["Publicar", 0.5]),
      stage("30 dias de ajustes", ["Pequenos ajustes", 2]),
    ],
    extras: [stage("Blog", ["Página do blog e do post", 3], ["Ensinar a publicar", 1]), stage("Textos do site", ["Escrever os textos", 4])],
    notIncluded: "Textos (a não ser que marcados), fotos, hospedagem e domínio (pagos pelo cliente), loja virtual e integrações.",
    adjustments: "2 rodadas no layout e ajustes pequenos por 30 dias depois de publicado.",
    clauses: [
      RIGHTS_CLAUSE,
      "Hospedagem.** Domínio e hospedagem ficam no nome da CONTRATANTE. A CONTRATADA não responde por quedas do serviço de hospedagem.",
    ],
  }),
  monthly({
    key: "design-demanda",
    area: "design",
    name: "Design sob demanda",
    months: 3,
    payDay: 5,
    about: "Pacote de horas por mês, fila de pedidos e relatório mensal para o cliente.",
    stages: [
      stage("Pedidos do mês", ["Peças do mês (fila de pedidos)", 16]),
      stage("Rotina", ["Organizar a fila com o cliente", 1], ["Relatório do mês", 1]),
    ],
    extras: [stage("Mais 10 horas por mês", ["Horas extras do pacote", 10])],
    notIncluded: "Horas além do pacote, impressão e compra de imagens.",
    adjustments: "Até 2 ajustes por peça dentro das horas do mês.",
    clauses: [RIGHTS_CLAUSE, "Horas.** As horas não usadas no mês não acumulam. O relatório mensal mostra o que foi feito."],
  }),
  fixed({
    key: "design-embalagem",
    area: "design",
    name: "Embalagem e rótulo",
    weeks: 2,
    pay: HALF,
    about: "Criação, prova de cor e arquivo fechado para a gráfica.",
    stages: [
      stage("Briefing", ["Briefing e informações obrigatórias", 1], ["Faca e medidas da gráfica", 0.5]),
      stage("Criação", ["2 propostas de rótulo", 5], ["Apresentação", 0.5]),
      stage("Ajustes", ["Rodada de ajustes", 2]),
      stage("Fechamento", ["Arquivo fechado para a gráfica", 1.5], ["Conferir a prova de cor", 0.5]),
    ],
    extras: [stage("Variação de sabor ou tamanho", ["Adaptar para a variação", 2])],
    notIncluded: "Impressão, fotos do produto e textos legais (responsabilidade do cliente).",
    adjustments: "1 rodada de ajuste depois da escolha da proposta.",
    clauses: [RIGHTS_CLAUSE],
  }),
  fixed({
    key: "consultoria-diagnostico",
    area: "consultoria",
    name: "Diagnóstico",
    weeks: 2,
    pay: UPFRONT,
    about: "Entrevistas, análise e um relatório com as prioridades.",
    stages: [
      stage("Entrevistas", ["Reunião de abertura", 1], ["Entrevistas com a equipe", 3], ["Levantar números e documentos", 2]),
      stage("Análise", ["Analisar o que foi levantado", 4], ["Lista de problemas e causas", 2]),
      stage("Relatório", ["Relatório com prioridades", 4], ["Reunião de devolutiva", 1.5]),
    ],
    extras: [stage("Plano de ação de 90 dias", ["Plano de ação", 3], ["Reunião do plano", 1])],
    notIncluded: "Execução das mudanças e acompanhamento depois da devolutiva.",
    adjustments: "O relatório passa por 1 revisão depois da devolutiva.",
    clauses: [SECRECY_CLAUSE, DATA_CLAUSE],
  }),
  fixed({
    key: "consultoria-encontros",
    area: "consultoria",
    name: "Consultoria de 4 encontros",
    weeks: 4,
    pay: HALF,
    about: "Um encontro por semana com tarefa entre eles e resumo de cada um.",
    stages: [
      stage("Preparação", ["Questionário inicial", 1], ["Ler o material do cliente", 2]),
      stage("Encontros", ["Encontro 1", 2], ["Encontro 2", 2], ["Encontro 3", 2], ["Encontro 4", 2]),
      stage("Resumos", ["Resumo e tarefa de cada encontro", 4]),
    ],
    extras: [stage("Suporte por mensagem entre os encontros", ["Responder dúvidas", 3])],
    notIncluded: "Execução das tarefas pelo consultor e encontros além dos 4.",
    adjustments: "Encontros remarcados com 24 horas de aviso; falta sem aviso conta como encontro feito.",
    clauses: [SECRECY_CLAUSE, DATA_CLAUSE],
  }),
  monthly({
    key: "consultoria-mentoria",
    area: "consultoria",
    name: "Mentoria mensal",
    months: 3,
    payDay: 5,
    about: "Dois encontros por mês e acompanhamento das metas.",
    stages: [
      stage("Encontros do mês", ["Encontro quinzenal 1", 1.5], ["Encontro quinzenal 2", 1.5]),
      stage("Acompanhamento", ["Revisar metas e números", 1], ["Resumo do mês", 0.5]),
    ],
    extras: [stage("Encontro extra por mês", ["Encontro extra", 1.5])],
    notIncluded: "Execução de tarefas pelo mentor e encontros além dos combinados.",
    adjustments: "Encontros remarcados com 24 horas de aviso.",
    clauses: [SECRECY_CLAUSE, DATA_CLAUSE],
  }),
  fixed({
    key: "dev-landing",
    area: "dev",
    name: "Landing page",
    weeks: 2,
    pay: HALF,
    about: "Uma página de venda ou captação com formulário e medição.",
    stages: [
      stage("Briefing", ["Briefing e objetivo da página", 1], ["Estrutura da página", 1]),
      stage("Desenvolvimento", ["Montar a página", 6], ["Formulário e integração", 2], ["Versão para celular", 1.5]),
      stage("Publicação", ["Medição (pixel e analytics)", 1], ["Testes", 1], ["Publicar", 0.5]),
    ],
    extras: [stage("Teste A/B", ["Segunda versão da página", 3], ["Configurar o teste", 1])],
    notIncluded: "Textos, fotos, domínio, hospedagem e gestão de anúncios.",
    adjustments: "2 rodadas de ajuste antes de publicar.",
    clauses: [RIGHTS_CLAUSE, "Hospedagem.** Domínio e hospedagem ficam no nome da CONTRATANTE."],
  }),
  fixed({
    key: "dev-sistema",
    area: "dev",
    name: "Sistema sob medida (MVP)",
    weeks: 8,
    pay: THIRDS,
    about: "Levantamento, protótipo, desenvolvimento em entregas e implantação.",
    stages: [
      stage("Levantamento", ["Reuniões de levantamento", 4], ["Lista de funcionalidades", 3], ["Estimativa e cronograma", 2]),
      stage("Protótipo", ["Telas principais", 8], ["Validação com o cliente", 2]),
      stage("Desenvolvimento", ["Entrega 1", 20], ["Entrega 2", 20], ["Entrega 3", 20]),
      stage("Testes e implantação", ["Testes com o cliente", 6], ["Implantação", 4], ["Treinamento", 2]),
    ],
    extras: [stage("Suporte de 3 meses", ["Correções e dúvidas", 12])],
    notIncluded: "Funcionalidades fora da lista aprovada, servidores e serviços pagos (pagos pelo cliente).",
    adjustments: "Mudanças na lista aprovada viram orçamento à parte.",
    clauses: [RIGHTS_CLAUSE, SECRECY_CLAUSE, DATA_CLAUSE, "Garantia.** Erros encontrados em até [30] dias depois da implantação são corrigidos sem custo."],
  }),
  fixed({
    key: "dev-loja",
    area: "dev",
    name: "Loja virtual",
    weeks: 5,
    pay: THIRDS,
    about: "Loja em plataforma pronta, com catálogo, pagamento e frete.",
    stages: [
      stage("Planejamento", ["Briefing e escolha da plataforma", 1.5], ["Categorias e políticas", 1]),
      stage("Montagem", ["Tema e páginas", 8], ["Pagamento e frete", 3], ["Cadastrar até 30 produtos", 5]),
      stage("Publicação", ["Testes de compra", 1.5], ["Publicar", 0.5], ["Treinamento", 1.5]),
    ],
    extras: [stage("Mais 50 produtos cadastrados", ["Cadastro de produtos", 6])],
    notIncluded: "Mensalidade da plataforma, fotos dos produtos e gestão de anúncios.",
    adjustments: "2 rodadas de ajuste no visual.",
    clauses: [RIGHTS_CLAUSE, DATA_CLAUSE],
  }),
  monthly({
    key: "dev-manutencao",
    area: "dev",
    name: "Manutenção mensal",
    months: 6,
    payDay: 5,
    about: "Atualizações, backup, correções e pequenas mudanças todo mês.",
    stages: [
      stage("Rotina do mês", ["Atualizações e backup", 1], ["Verificar segurança e desempenho", 1]),
      stage("Pedidos do mês", ["Correções e pequenas mudanças", 4]),
    ],
    extras: [stage("Mais 5 horas por mês", ["Horas extras do pacote", 5])],
    notIncluded: "Funcionalidades novas e horas além do pacote.",
    adjustments: "Pedidos urgentes respondidos em até [1 dia útil].",
    clauses: [SECRECY_CLAUSE, DATA_CLAUSE, "Horas.** As horas não usadas no mês não acumulam."],
  }),
  monthly({
    key: "social-gestao",
    area: "social",
    name: "Gestão de redes",
    months: 3,
    payDay: 5,
    about: "12 posts por mês, calendário aprovado e relatório mensal.",
    stages: [
      stage("Planejamento do mês", ["Calendário editorial", 2], ["Aprovação do calendário", 0.5]),
      stage("Produção", ["Criar 12 posts", 12], ["Legendas e hashtags", 3]),
      stage("Publicação e relatório", ["Agendar posts", 1], ["Relatório do mês", 1.5]),
    ],
    extras: [
      stage("4 vídeos curtos (Reels)", ["Roteiro e edição dos vídeos", 6]),
      stage("Responder mensagens e comentários", ["Atendimento nas redes", 6]),
    ],
    notIncluded: "Anúncios pagos (verba e gestão), sessões de foto e vídeo e atendimento fora do horário combinado.",
    adjustments: "O calendário passa por 1 aprovação; cada post, por até 1 ajuste.",
    clauses: [RIGHTS_CLAUSE, "Acesso às contas.** A CONTRATANTE dá acesso às redes e continua dona delas. Ao fim do contrato, o acesso é devolvido."],
  }),
  fixed({
    key: "social-lancamento",
    area: "social",
    name: "Campanha de lançamento",
    weeks: 3,
    pay: HALF,
    about: "Pré-lançamento, conteúdo da semana de vendas e relatório.",
    stages: [
      stage("Estratégia", ["Briefing e oferta", 1.5], ["Cronograma da campanha", 1.5]),
      stage("Conteúdo", ["Posts de aquecimento", 6], ["Posts e stories da semana de vendas", 6]),
      stage("Execução", ["Agendar e acompanhar", 3], ["Relatório final", 2]),
    ],
    extras: [stage("Gestão de anúncios", ["Criar e acompanhar anúncios", 6])],
    notIncluded: "Verba de anúncios, sessões de foto e vídeo e página de vendas.",
    adjustments: "1 rodada de ajuste no cronograma e nos posts.",
    clauses: [RIGHTS_CLAUSE],
  }),
  fixed({
    key: "social-perfil",
    area: "social",
    name: "Arrumar o perfil",
    weeks: 1,
    pay: UPFRONT,
    about: "Bio, destaques, capas e 9 posts de base para o perfil começar bem.",
    stages: [
      stage("Análise", ["Análise do perfil e concorrentes", 1.5]),
      stage("Perfil", ["Bio e link", 0.5], ["Capas dos destaques", 1.5], ["9 posts de base", 5]),
    ],
    extras: [stage("Guia de tom de voz", ["Guia de tom de voz", 2])],
    notIncluded: "Publicação contínua depois da entrega e anúncios.",
    adjustments: "1 rodada de ajuste.",
    clauses: [RIGHTS_CLAUSE],
  }),
];

export function packages_of(area: string): BuiltinPackage[] {
  return PACKAGES.filter((p) => p.area === area);
}

/** A deep copy of a package without its catalogue key, for the user to change. */
export function package_copy(p: BuiltinPackage): ModelPackage {
  const { key: _key, ...rest } = structuredClone(p);
  return rest;
}

/**
 * What a new model of an area starts from: the area's first fixed package (the catalogue's first
 * when the area has none) with one stage of one task, no extras, no description.
 */
export function blank_model(area: string): ModelPackage {
  const base = PACKAGES.find((p) => p.area === area && p.kind === "fechado") ?? PACKAGES[0];
  return {
    ...package_copy(base),
    area,
    name: "Novo modelo",
    about: "",
    stages: [{ name: "Etapa 1", tasks: [{ title: "Primeira tarefa", min: 60 }] }],
    extras: [],
  };
}

function task_min(t: { min?: unknown }): number {
  return typeof t.min === "number" && Number.isFinite(t.min) ? t.min : 0;
}

/** The minutes of one stage or extra; a task without a number counts 0. */
export function stage_minutes(s: ModelStage): number {
  return (Array.isArray(s.tasks) ? s.tasks : []).reduce((sum, t) => sum + task_min(t), 0);
}

/** The minutes of the stages, plus each extra whose tick is on. */
export function package_minutes(p: Pick<ModelPackage, "stages" | "extras">, ticks: readonly boolean[] = []): number {
  const stages = (p.stages ?? []).reduce((sum, s) => sum + stage_minutes(s), 0);
  const extras = (p.extras ?? []).reduce((sum, s, i) => sum + (ticks[i] ? stage_minutes(s) : 0), 0);
  return stages + extras;
}

/** How many tasks the stages hold. */
export function package_task_count(p: Pick<ModelPackage, "stages">): number {
  return (p.stages ?? []).reduce((sum, s) => sum + (Array.isArray(s.tasks) ? s.tasks.length : 0), 0);
}
