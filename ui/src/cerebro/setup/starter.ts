// What a new knowledge base starts with, built in the page from the wizard's answers: the folders,
// the note models and the starter notes handed to `brain_create`, and the preview beside the wizard.
import { today_text } from "../../kit/format";

export type AreaId = "pessoal" | "trabalho" | "clientes" | "estudos" | "conteudo";

export interface Area {
  id: AreaId;
  label: string;
  hint: string;
}

export const AREAS: Area[] = [
  { id: "pessoal", label: "Vida pessoal", hint: "metas, rotina, saúde, finanças pessoais" },
  { id: "trabalho", label: "Trabalho", hint: "projetos, reuniões, decisões" },
  { id: "clientes", label: "Empresa ou clientes", hint: "clientes, empresas, propostas, dinheiro" },
  { id: "estudos", label: "Estudos", hint: "cursos, leituras, resumos" },
  { id: "conteudo", label: "Conteúdo", hint: "ideias de posts, roteiros" },
];

export const AREAS_INITIAL: AreaId[] = ["pessoal", "trabalho"];

export interface StarterFolder {
  path: string;
  what: string;
  when: string;
  /** Empty: always selected. */
  areas: AreaId[];
}

export const FOLDERS: StarterFolder[] = [
  { path: "inbox", what: "Captura rápida: tudo que ainda não tem lugar.", when: "Não sei onde guardar, anoto e organizo depois", areas: [] },
  { path: "diario", what: "Uma nota por dia (AAAA-MM-DD): o que fiz, pensei e decidi.", when: "Registro do dia", areas: [] },
  { path: "projetos", what: "Uma pasta por projeto, com um overview.md.", when: "Status, decisão ou próximos passos de um projeto", areas: [] },
  { path: "pessoas", what: "Uma nota por pessoa.", when: "Quem é fulano, contato novo, o que conversamos", areas: [] },
  { path: "reunioes", what: "Notas de reunião, uma por encontro.", when: "Tenho uma reunião", areas: ["trabalho", "clientes"] },
  { path: "clientes", what: "Uma pasta por cliente ativo.", when: "Algo de um cliente", areas: ["clientes"] },
  { path: "empresas", what: "Empresas que ainda não são clientes.", when: "Empresa nova, lead, parceiro", areas: ["clientes"] },
  { path: "financas", what: "Entradas, saídas, contratos e valores.", when: "Recebi, paguei, quanto custa", areas: ["clientes", "pessoal"] },
  { path: "pessoal", what: "Metas, rotina, saúde, estudos pessoais.", when: "Meta, hábito, vida pessoal", areas: ["pessoal"] },
  { path: "conhecimento", what: "O que aprendi, em notas limpas e ligadas entre si.", when: "Aprendi algo que quero lembrar", areas: [] },
  { path: "conhecimento/fontes", what: "Material bruto: artigos, aulas, transcrições.", when: "Material de estudo para processar", areas: ["estudos"] },
  { path: "conteudo/ideias", what: "Ideias de post, vídeo e texto.", when: "Tive uma ideia de conteúdo", areas: ["conteudo"] },
  { path: "conteudo/roteiros", what: "Roteiros prontos para gravar.", when: "Roteiro de vídeo", areas: ["conteudo"] },
  { path: "referencias/modelos", what: "Modelos de nota (pessoa, projeto, reunião, dia).", when: "Criar nota nova a partir de um modelo", areas: [] },
  { path: "referencias/anexos", what: "Imagens e PDFs colados nas notas.", when: "Anexo", areas: [] },
  { path: "arquivo", what: "O que terminou. Nada é apagado: vem pra cá com a data.", when: "Projeto encerrado, nota velha", areas: [] },
];

/** The wizard's answers. */
export interface StarterAnswers {
  name: string;
  role: string;
  areas: readonly AreaId[];
  orgs: readonly string[];
  root: string;
}

export interface VaultFile {
  path: string;
  content: string;
}

/** Lower-case ASCII words joined by "-", accents dropped; "nota" when nothing is left. */
export function slug(text: string): string {
  const s = text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  return s === "" ? "nota" : s;
}

/** The list after typing `name` and "Adicionar": unchanged when blank or when its slug is listed. */
export function org_add(list: readonly string[], name: string): string[] {
  const trimmed = name.trim();
  if (trimmed === "") return [...list];
  const s = slug(trimmed);
  if (list.some((n) => slug(n) === s)) return [...list];
  return [...list, trimmed];
}

export function org_remove(list: readonly string[], name: string): string[] {
  return list.filter((n) => n !== name);
}

/** The organizations the structure uses: trimmed, blanks dropped, the first of each slug, in order. */
export function starter_orgs(names: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of names) {
    const name = raw.trim();
    if (name === "") continue;
    const s = slug(name);
    if (seen.has(s)) continue;
    seen.add(s);
    out.push(name);
  }
  return out;
}

/** The names to create with `org_save`: those whose slug matches no existing organization's name. */
export function orgs_to_save(names: readonly string[], existing: readonly string[]): string[] {
  const taken = new Set(existing.map(slug));
  return starter_orgs(names).filter((n) => !taken.has(slug(n)));
}

export function selected_folders(areas: readonly AreaId[]): StarterFolder[] {
  return FOLDERS.filter((f) => f.areas.length === 0 || f.areas.some((a) => areas.includes(a)));
}

export function starter_dirs(areas: readonly AreaId[]): string[] {
  return selected_folders(areas).map((f) => f.path);
}

const lines = (...ls: string[]) => ls.join("\n") + "\n";

export const MODELS: VaultFile[] = [
  {
    path: "referencias/modelos/diario.md",
    content: lines("# {{date}}", "", "## Hoje", "-", "", "## Decisões", "-", "", "## Amanhã", "-"),
  },
  {
    path: "referencias/modelos/pessoa.md",
    content: lines("# {{title}}", "- **Quem é:**", "- **Onde nos conhecemos:**", "- **Contato:**", "", "## Histórico", "- {{date}} |"),
  },
  {
    path: "referencias/modelos/projeto.md",
    content: lines(
      "# {{title}}",
      "- **O que é:**",
      "- **Status:** ideia | em andamento | pausado | concluído",
      "- **Pessoas:** [[ ]]",
      "",
      "## Próximos passos",
      "1.",
      "",
      "## Decisões",
      "- {{date}} |",
      "",
      "## Histórico",
      "- {{date}} | criado",
    ),
  },
  {
    path: "referencias/modelos/reuniao.md",
    content: lines(
      "# Reunião: {{title}}",
      "- **Data:** {{date}}",
      "- **Pessoas:** [[ ]]",
      "- **Objetivo:**",
      "",
      "## Pauta",
      "-",
      "",
      "## O que ficou decidido",
      "-",
      "",
      "## Próximos passos",
      "- [ ]",
    ),
  },
];

/** Folders and files for `brain_create`; `today` is taken once by the caller. */
export function starter_files(answers: StarterAnswers, today: string = today_text()): VaultFile[] {
  const name = answers.name.trim() === "" ? "Eu" : answers.name.trim();
  const person = slug(name);
  const role = answers.role.trim() === "" ? "" : `. ${answers.role.trim()}`;
  const orgs = starter_orgs(answers.orgs);
  const projects = orgs.length > 0 ? orgs : ["Primeiro projeto"];
  const first = orgs.length > 0 ? slug(orgs[0]) : "primeiro-projeto";
  const orglinks = orgs.map((o) => `[[projetos/${slug(o)}/overview|${o}]]`).join(", ");
  const folders = selected_folders(answers.areas);
  const tick = (p: string) => `\`${p}/\``;

  const readme = lines(
    "# Minha base de conhecimento",
    `> Leia antes de guardar qualquer coisa. Este arquivo explica onde cada coisa vai. Criado pelo Quorvelle em ${today}; é seu, edite à vontade.`,
    "",
    "## Quem sou eu",
    `**${name}**${role}`,
    "",
    `Minha ficha: [[pessoas/${person}|${name}]]`,
    ...(orgs.length > 0 ? ["", `**Onde atuo:** ${orglinks}`] : []),
    "",
    "## Estrutura",
    "| Pasta | O que tem |",
    "|---|---|",
    ...folders.map((f) => `| ${tick(f.path)} | ${f.what} |`),
    "",
    "## Onde guardar cada coisa",
    "| Quando for... | Vai para |",
    "|---|---|",
    ...folders.map((f) => `| ${f.when} | ${tick(f.path)} |`),
    "",
    "## Rotina",
    "- **Todo dia:** jogue tudo no `inbox/` sem pensar onde vai. Escreva a nota do dia em `diario/` (3 linhas bastam).",
    "- **Toda semana:** esvazie o `inbox/`: cada nota vai para a pasta certa ou para `arquivo/`. Atualize os próximos passos dos projetos.",
    "- **Sempre:** ligue as notas com links (`[[nome da nota]]`). Uma nota sobre uma pessoa liga ao projeto; a reunião liga às duas.",
    "",
    "## Combinados",
    "- Datas no formato AAAA-MM-DD, no começo do nome das notas datadas.",
    "- Nada é apagado: o que acabou vai para `arquivo/`.",
    "- Informação nova sobre uma pessoa ou projeto vai para o `## Histórico` da nota dela, com a data.",
    "- Diferencie o que é fato do que é ideia ou hipótese.",
    "",
    "## Como o Quorvelle usa esta base",
    "O Quorvelle lê estas notas no seu computador para buscar e responder com a fonte de cada informação. Ele só escreve aqui quando você pede ou confirma.",
  );

  const files: VaultFile[] = [{ path: "LEIA-ME.md", content: readme }, ...MODELS];
  files.push({
    path: `pessoas/${person}.md`,
    content: lines(
      `# ${name}`,
      `- **Quem é:** eu${role}`,
      ...(orgs.length > 0 ? [`- **Projetos:** ${orglinks}`] : []),
      "",
      "## Histórico",
      `- ${today} | criei minha base de conhecimento com o Quorvelle. Primeiro dia: [[diario/${today}]]`,
    ),
  });
  files.push({
    path: `diario/${today}.md`,
    content: lines(
      `# ${today}`,
      "",
      "## Hoje",
      "- Criei minha base de conhecimento. A estrutura está em [[LEIA-ME]].",
      `- Primeiro projeto: [[projetos/${first}/overview]]`,
      "",
      "## Amanhã",
      "- Jogar no `inbox/` tudo que estiver na cabeça.",
    ),
  });
  files.push({
    path: `inbox/${today}-o-que-esta-na-cabeca.md`,
    content: lines(
      "# O que está na minha cabeça agora",
      "> Exemplo de captura rápida. Escreva sem organizar; na revisão da semana cada item vai para o lugar certo.",
      "",
      "-",
      "-",
      "-",
    ),
  });
  for (const title of projects) {
    files.push({
      path: `projetos/${slug(title)}/overview.md`,
      content: lines(
        `# ${title}`,
        "- **O que é:**",
        "- **Status:** em andamento",
        `- **Pessoas:** [[pessoas/${person}|${name}]]`,
        "",
        "## Próximos passos",
        "1.",
        "",
        "## Decisões",
        `- ${today} |`,
        "",
        "## Histórico",
        `- ${today} | criado com a base de conhecimento ([[diario/${today}]])`,
      ),
    });
  }
  files.push({
    path: "conhecimento/como-funciona-uma-base-de-conhecimento.md",
    content: lines(
      "# Como funciona uma base de conhecimento",
      "Uma base de conhecimento (o que muita gente chama de segundo cérebro) é um lugar fora da sua cabeça onde fica o que você sabe, decide e precisa lembrar. A cabeça fica livre para pensar; o arquivo guarda.",
      "",
      "## Os quatro hábitos",
      "1. **Capturar:** anotou, jogou no `inbox/`. Sem decidir onde vai.",
      "2. **Organizar:** uma vez por semana, cada nota do inbox vai para a pasta certa (ver [[LEIA-ME]]).",
      "3. **Ligar:** use links (`[[nome da nota]]`) entre pessoas, projetos e reuniões. É isso que transforma notas soltas em memória.",
      "4. **Usar:** antes de decidir, procure o que você já sabe. O Quorvelle ajuda a buscar e responde com a fonte.",
      "",
      "## Exemplo de ligação",
      `[[pessoas/${person}]] → [[projetos/${first}/overview]] → [[diario/${today}]]`,
    ),
  });
  if (folders.some((f) => f.path === "reunioes")) {
    files.push({
      path: "reunioes/LEIA-ME.md",
      content: lines("Notas de reunião. Use o modelo [[referencias/modelos/reuniao]] e nomeie como AAAA-MM-DD-assunto."),
    });
  }
  return files;
}

export interface PreviewLine {
  label: string;
  depth: number;
  /** The folder's "what" text, on the folder's own line only. */
  tip?: string;
}

/** The preview's head: the root's last segment and "/", "Base de conhecimento/" when it has none. */
export function preview_root(root: string): string {
  const parts = root.trim().split(/[\\/]/);
  const last = parts[parts.length - 1];
  return `${last === "" ? "Base de conhecimento" : last}/`;
}

/** `LEIA-ME.md`, then every selected folder's path prefixes once each, in order. */
export function preview_tree(areas: readonly AreaId[]): PreviewLine[] {
  const out: PreviewLine[] = [{ label: "LEIA-ME.md", depth: 0 }];
  const listed = new Set<string>();
  for (const f of selected_folders(areas)) {
    const segs = f.path.split("/");
    for (let i = 1; i <= segs.length; i++) {
      const prefix = segs.slice(0, i).join("/");
      if (listed.has(prefix)) continue;
      listed.add(prefix);
      out.push({ label: `${segs[i - 1]}/`, depth: i - 1, ...(prefix === f.path ? { tip: f.what } : {}) });
    }
  }
  return out;
}
