// The knowledge-base guide's habits and the rules of the user's marks in `guide.done`.
import { setting_text } from "../store/page_store";

export type HabitId = "criar" | "capturar" | "diario" | "organizar" | "ligar" | "perguntar";

export interface Habit {
  id: HabitId;
  title: string;
  why: string;
  how: string[];
  example?: string;
  action?: { to: string; label: string };
  soon?: boolean;
}

export const KB_HABITS: Habit[] = [
  {
    id: "criar",
    title: "Crie ou conecte sua base de conhecimento",
    why: "Tudo começa com um lugar fixo. Uma pasta no seu computador, com uma estrutura que diz onde cada coisa vai.",
    how: [
      "Em Conhecimento, escolha \"Criar minha base de conhecimento\" e responda quatro perguntas.",
      "Já tem notas, por exemplo um cofre do Obsidian? Escolha \"Já tenho uma\" e aponte para a pasta.",
      "Leia o LEIA-ME.md que foi criado: ele é o mapa da sua base.",
    ],
    action: { to: "/cerebro", label: "Ir para Conhecimento" },
  },
  {
    id: "capturar",
    title: "Capture tudo no inbox",
    why: "A cabeça é boa para ter ideias, não para guardar. Anotar sem decidir onde vai tira o peso de organizar na hora.",
    how: ["Ideia, tarefa, link, frase de reunião: vira uma nota em inbox/.", "Não pense na pasta certa agora. Só escreva."],
    example: 'inbox/2026-11-03-ideia-de-preco.md: "cobrar por projeto em vez de por hora?"',
  },
  {
    id: "diario",
    title: "Escreva a nota do dia",
    why: 'Três linhas por dia viram um histórico que responde "quando foi que decidi isso?" meses depois.',
    how: [
      "Uma nota por dia em diario/, com o nome AAAA-MM-DD.",
      "O que fiz, o que decidi, o que fica para amanhã.",
      "Ligue o que importa: [[projetos/x/overview]], [[pessoas/fulana]].",
    ],
    example: 'diario/2026-11-03.md: "Reunião com [[pessoas/marina]]: escopo do [[projetos/site-novo/overview]] fechado."',
  },
  {
    id: "organizar",
    title: "Organize uma vez por semana",
    why: "O inbox enche rápido. Esvaziar toda semana mantém a base confiável.",
    how: [
      "Abra o inbox/ e decida o destino de cada nota, usando a tabela do LEIA-ME.",
      "O que não serve mais vai para arquivo/, nunca para a lixeira.",
      "Atualize os próximos passos de cada projeto.",
    ],
  },
  {
    id: "ligar",
    title: "Ligue as notas",
    why: "Notas soltas são uma gaveta. Notas ligadas são memória: de uma pessoa você chega ao projeto, à reunião e à decisão.",
    how: [
      "Use [[links]] sempre que citar uma pessoa, um projeto ou um assunto que tem nota.",
      'Informação nova sobre alguém vai para o "## Histórico" da nota dela, com a data.',
      "Separe fato (aconteceu) de ideia (talvez).",
    ],
  },
  {
    id: "perguntar",
    title: "Pergunte ao Quorvelle",
    why: "Com a base organizada, a IA busca no que você já sabe e responde com a nota de onde tirou cada informação.",
    how: ["Chega na fase 3, junto com a IA local.", "Ela só escreve na sua base quando você pede ou confirma."],
    soon: true,
  },
];

/** The stored marks: the texts of `guide.done`, in order; anything else counts as none. */
export function guide_marks(settings: Record<string, unknown>): string[] {
  const v = settings["guide.done"];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

/** The marks plus `criar` while a notes folder is set. */
export function guide_done(settings: Record<string, unknown>): Set<string> {
  const done = new Set(guide_marks(settings));
  if (setting_text(settings, "vault.path") !== "") done.add("criar");
  return done;
}

export interface GuideProgress {
  done: number;
  total: number;
}

/** Only habits that are offered count; ids naming no habit count nowhere. */
export function guide_progress(done: ReadonlySet<string>): GuideProgress {
  const counted = KB_HABITS.filter((h) => !h.soon);
  return { done: counted.filter((h) => done.has(h.id)).length, total: counted.length };
}

/** The array to store after toggling `id`: removed when marked, appended at the end otherwise. */
export function guide_toggle(settings: Record<string, unknown>, id: HabitId): string[] {
  const marks = [...new Set(guide_marks(settings))];
  return marks.includes(id) ? marks.filter((m) => m !== id) : [...marks, id];
}
