// The page's own release notes, newest first, and the version arithmetic that picks among them.

export interface ReleaseEntry {
  version: string;
  date: string;
  seguranca: boolean;
  todos: string[];
  /** An entry still in preparation, never shown. */
  rascunho?: boolean;
}

/** Every release adds its entry at the top. */
export const ReleaseNotes: ReleaseEntry[] = [
  {
    version: "0.3.1",
    date: "2026-11-08",
    seguranca: false,
    todos: [
      "Instalador: se faltar o WebKitGTK, ele oferece instalar, em vez de mostrar um erro em inglês",
      "Dois computadores: quando o outro passa a vez, este espera a versão dele chegar pela pasta antes de seguir",
      "Backup na nuvem e Dois computadores seguem o tema claro ou escuro",
    ],
  },
  {
    version: "0.3.0",
    date: "2026-11-08",
    seguranca: false,
    todos: [
      "Conhecimento com editor próprio: escreva, organize em pastas e ligue as notas sem sair do Quorvelle",
      "[[ sugere notas enquanto você digita, e um link para nota nova cria a nota",
      "Nota do dia pelo seu modelo e o grafo de como as notas se ligam",
      "Vindo do Obsidian? Use o seu cofre como está; o app avisa o que é de plugin",
      "Depois de atualizar, este resumo do que mudou",
      "Mais segurança ao salvar e abrir arquivos, nas notificações com o app travado e nos nomes das notas",
    ],
  },
];

const parts = (v: string) => v.split(".").map((p) => (/^\d+$/.test(p) ? Number(p) : 0));

/** Negative, zero or positive as `a` is below, equal to or above `b`; "0.3" equals "0.3.0". */
export function version_compare(a: string, b: string): number {
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

/** The shown entries above `from` and not above `to`, newest first. */
export function release_notes_between(table: readonly ReleaseEntry[], from: string, to: string): ReleaseEntry[] {
  return table
    .filter((e) => !e.rascunho && version_compare(e.version, from) > 0 && version_compare(e.version, to) <= 0)
    .sort((a, b) => version_compare(b.version, a.version));
}

/** The highest version of the table below `v`, or null. */
export function release_below(table: readonly ReleaseEntry[], v: string): string | null {
  let best: string | null = null;
  for (const e of table) if (version_compare(e.version, v) < 0 && (best === null || version_compare(e.version, best) > 0)) best = e.version;
  return best;
}

/** A table date as the pt-BR locale writes it: "08/11/2026". */
export function release_date_text(day: string): string {
  return /^\d{4}-\d{2}-\d{2}$/.test(day) ? `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}` : "";
}

/**
 * What the dialog shows at a start of the frame, and which version to store. `stored` is the
 * last version settled on this computer (null when none), `worked` whether the settings show the
 * user already worked with an earlier version.
 */
export function whats_new_decide(
  table: readonly ReleaseEntry[],
  running: string,
  stored: string | null,
  worked: boolean,
  fresh: boolean,
): { entries: ReleaseEntry[]; store: string | null } {
  if (fresh) return { entries: [], store: running };
  let seen = stored;
  let store: string | null = null;
  if (seen === null) {
    seen = worked ? (release_below(table, running) ?? running) : running;
    store = seen;
  }
  const entries = version_compare(running, seen) > 0 ? release_notes_between(table, seen, running) : [];
  if (version_compare(running, seen) !== 0) store = running;
  return { entries, store };
}
