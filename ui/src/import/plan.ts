// What a read becomes: table rows as projects and tasks, companies with their people and
// cash-flow rows, the probes that ask the back end which companies exist, and the one plan that
// `import_run` writes. The screen calls `buildPlan` after every choice, so what it shows is what
// it sends.
import { type SheetTable, findColumn, nameKey, parseAmount, readDay } from "./files";
import { type ImportRead, type TableSource, guessColumn, guessPriority } from "./sources";

export interface CheckItem {
  text: string;
  done: boolean;
}

export interface TaskIn {
  title: string;
  notes: string;
  due: string | null;
  priority: number;
  labels: string[];
  checklist: CheckItem[];
  column: string;
}

export interface ProjectIn {
  name: string;
  existingId: number | null;
  tasks: TaskIn[];
}

export interface ContactIn {
  name: string;
  role: string;
  email: string;
  phone: string;
}

export type Decision = "merge" | "skip" | "new";

export interface CompanyIn {
  name: string;
  segment: string;
  city: string;
  site: string;
  phone: string;
  notes: string;
  contacts: ContactIn[];
  decision: Decision;
  mergeId: number | null;
}

export interface TxIn {
  date: string;
  description: string;
  amount: number;
  key: string;
}

export interface NoteIn {
  name: string;
  content: string;
}

export interface Plan {
  scope: string;
  source: "trello" | "keep" | TableSource;
  file: string;
  account: string;
  projects: ProjectIn[];
  companies: CompanyIn[];
  transactions: TxIn[];
  notes: NoteIn[];
  leftOut: string[];
}

export interface Probe {
  name: string;
  emails: string[];
  site: string;
  phones: string[];
}

/** The screen's choices that shape a plan. */
export interface PlanChoices {
  /** Per table or board name, the existing project chosen to receive its tasks. */
  projectFor?: Record<string, number | null | undefined>;
  account?: string;
  keepArchived?: boolean;
}

const cell_at = (row: string[], col: number): string => (col < 0 ? "" : (row[col] ?? ""));

const TASK_KEYS = {
  title: ["nome", "name", "titulo", "title", "tarefa", "task"],
  status: ["status", "estado", "etapa", "coluna"],
  due: ["prazo", "entrega", "due", "vencimento", "data"],
  project: ["projeto", "project", "cliente"],
  priority: ["prioridade", "priority"],
  notes: ["descricao", "description", "notas", "notes", "observ"],
  labels: ["tags", "etiquetas", "labels", "tipo"],
};

/** A relation cell's first page name: parenthesised addresses and later relations dropped. */
function project_name_of(cell: string): string {
  return cell.replace(/\s*\([\s\S]*?\)\s*/g, " ").split(",")[0].trim();
}

/** A table's rows as tasks, grouped into new projects by the project column or the table's name. */
export function tasksFromTable(table: SheetTable): ProjectIn[] {
  const col = Object.fromEntries(Object.entries(TASK_KEYS).map(([k, keys]) => [k, findColumn(table.head, keys)])) as Record<
    keyof typeof TASK_KEYS,
    number
  >;
  const title_col = col.title >= 0 ? col.title : 0;
  const fallback = table.name !== "" ? table.name : "Importado";
  const projects = new Map<string, ProjectIn>();
  for (const row of table.rows) {
    const title = cell_at(row, title_col).trim();
    if (title === "") continue;
    const column = col.status >= 0 ? guessColumn(cell_at(row, col.status)) : "todo";
    if (column === "out") continue;
    const project = (col.project >= 0 ? project_name_of(cell_at(row, col.project)) : "") || fallback;
    const task: TaskIn = {
      title,
      notes: col.notes >= 0 ? cell_at(row, col.notes) : "",
      due: col.due >= 0 ? readDay(cell_at(row, col.due)) : null,
      priority: col.priority >= 0 ? guessPriority(cell_at(row, col.priority)) : 0,
      labels:
        col.labels >= 0
          ? cell_at(row, col.labels)
              .split(/[,;]/)
              .map((l) => l.trim())
              .filter((l) => l !== "")
          : [],
      checklist: [],
      column,
    };
    let p = projects.get(project);
    if (!p) {
      p = { name: project, existingId: null, tasks: [] };
      projects.set(project, p);
    }
    p.tasks.push(task);
  }
  return [...projects.values()];
}

const COMPANY_KEYS = {
  company: ["empresa", "company", "organizacao", "organization", "razao social", "cliente"],
  person: ["nome", "name", "contato", "contact", "pessoa"],
  email: ["e-mail", "email"],
  phone: ["telefone", "celular", "whatsapp", "phone", "fone"],
  role: ["cargo", "funcao", "role", "title"],
  city: ["cidade", "city"],
  segment: ["segmento", "nicho", "ramo", "setor", "industry"],
  site: ["site", "website", "url"],
  notes: ["observ", "notas", "notes"],
};

/** A table's rows as companies, rows of the same company name joined, each person a contact. */
export function companiesFromTable(table: SheetTable): CompanyIn[] {
  const col = Object.fromEntries(Object.entries(COMPANY_KEYS).map(([k, keys]) => [k, findColumn(table.head, keys)])) as Record<
    keyof typeof COMPANY_KEYS,
    number
  >;
  const has_person = col.person >= 0 && col.person !== col.company;
  const companies = new Map<string, CompanyIn>();
  for (const row of table.rows) {
    const get = (c: number) => cell_at(row, c).trim();
    const person = has_person ? get(col.person) : "";
    const email = get(col.email);
    const name = get(col.company) || person || email;
    if (name === "") continue;
    const key = nameKey(name);
    let company = companies.get(key);
    if (!company) {
      company = {
        name,
        segment: get(col.segment),
        city: get(col.city),
        site: get(col.site),
        phone: "",
        notes: get(col.notes),
        contacts: [],
        decision: "new",
        mergeId: null,
      };
      companies.set(key, company);
    }
    const phone = get(col.phone);
    if (person !== "" || email !== "") company.contacts.push({ name: person, role: get(col.role), email, phone });
    else if (phone !== "" && company.phone === "") company.phone = phone;
  }
  return [...companies.values()];
}

/** People without a name and an e-mail, and repeats of an e-mail or, without one, of a name, dropped. */
export function dedupContacts(contacts: ContactIn[]): ContactIn[] {
  const seen = new Set<string>();
  return contacts.filter((c) => {
    const name = c.name.trim();
    const email = c.email.trim();
    if (name === "" && email === "") return false;
    const key = email !== "" ? `e:${email.toLowerCase()}` : `n:${name.toLowerCase()}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** The companies of every table going to the CRM, the same name across tables merged. */
export function companiesForCrm(read: ImportRead): CompanyIn[] {
  if (read.kind !== "tables") return [];
  const merged = new Map<string, CompanyIn>();
  for (const table of read.tables) {
    if (table.dest !== "crm") continue;
    for (const c of companiesFromTable(table)) {
      const key = nameKey(c.name);
      const had = merged.get(key);
      if (!had) {
        merged.set(key, { ...c, contacts: [...c.contacts] });
        continue;
      }
      had.contacts.push(...c.contacts);
      for (const f of ["phone", "city", "site", "segment"] as const) if (had[f] === "") had[f] = c[f];
    }
  }
  return [...merged.values()].map((c) => ({ ...c, contacts: dedupContacts(c.contacts) }));
}

/** What the matching is asked about one company. */
export function probeOf(company: CompanyIn): Probe {
  return {
    name: company.name,
    emails: company.contacts.map((c) => c.email).filter((e) => e !== ""),
    site: company.site,
    phones: [company.phone, ...company.contacts.map((c) => c.phone)].filter((p) => p !== ""),
  };
}

const TX_KEYS = {
  date: ["data", "date", "vencimento"],
  amount: ["valor", "amount", "value", "quantia"],
  description: ["descricao", "historico", "nome", "name", "titulo", "title", "lancamento", "estabelecimento"],
  type: ["tipo", "type", "natureza", "entrada/saida"],
};

const MONEY_OUT = ["said", "despes", "debit", "gasto", "pagamento", "out"];

/** A table's rows as signed cash-flow rows; rows without a day or an amount are counted as errors. */
export function transactionsFromTable(table: SheetTable): { rows: TxIn[]; errors: number } {
  const date_col = findColumn(table.head, TX_KEYS.date);
  const amount_col = findColumn(table.head, TX_KEYS.amount);
  if (date_col < 0 || amount_col < 0) return { rows: [], errors: table.rows.length };
  const desc_col = findColumn(table.head, TX_KEYS.description);
  const type_col = findColumn(table.head, TX_KEYS.type);
  const rows: TxIn[] = [];
  let errors = 0;
  for (const row of table.rows) {
    const day = readDay(cell_at(row, date_col));
    let amount = parseAmount(cell_at(row, amount_col));
    if (day === null || amount === null || amount === 0) {
      errors++;
      continue;
    }
    if (type_col >= 0 && amount > 0) {
      const kind = nameKey(cell_at(row, type_col));
      if (MONEY_OUT.some((w) => kind.includes(w))) amount = -amount;
    }
    const description = cell_at(row, desc_col).replace(/\s+/g, " ").trim() || "Sem descrição";
    rows.push({ date: day, description, amount, key: `imp:${day}|${description}|${amount}` });
  }
  return { rows, errors };
}

/** A count's phrase for the plan's left-out list; none for zero. */
function phrase(out: string[], n: number, one: string, many: string): void {
  if (n > 0) out.push(`${n} ${n === 1 ? one : many}`);
}

/** The import plan of a read under the screen's scope and choices; `companies` carry their decisions. */
export function buildPlan(read: ImportRead, scope: string, choices: PlanChoices, companies: CompanyIn[]): Plan {
  const projectFor = choices.projectFor ?? {};
  const chosen = (name: string): number | null => projectFor[name] ?? null;
  const leftOut: string[] = [];
  const base = { scope, file: read.file, account: "", projects: [], companies: [], transactions: [], notes: [], leftOut };
  if (read.kind === "trello") {
    const col = new Map(read.lists.map((l) => [l.id, l.col]));
    const tasks: TaskIn[] = [];
    for (const { listId, ...task } of read.tasks) {
      const column = col.get(listId) ?? "todo";
      if (column !== "out") tasks.push({ ...task, column });
    }
    phrase(leftOut, read.archived, "arquivado", "arquivados");
    const out_cards = read.lists.filter((l) => l.col === "out").reduce((sum, l) => sum + l.cards, 0);
    phrase(leftOut, out_cards, "de listas deixadas de fora", "de listas deixadas de fora");
    return { ...base, source: "trello", projects: [{ name: read.board, existingId: chosen(read.board), tasks }] };
  }
  if (read.kind === "keep") {
    const keep_archived = choices.keepArchived ?? true;
    const notes = read.notes.filter((n) => keep_archived || !n.archived).map((n) => ({ name: n.name, content: n.content }));
    phrase(leftOut, read.trashed, "na lixeira", "na lixeira");
    if (!keep_archived) phrase(leftOut, read.notes.length - notes.length, "arquivada", "arquivadas");
    phrase(leftOut, read.attachments, "anexo", "anexos");
    return { ...base, source: "keep", notes };
  }
  const projects: ProjectIn[] = [];
  const transactions: TxIn[] = [];
  let rows_out = 0;
  for (const table of read.tables) {
    if (table.dest === "tarefas") {
      const from_table = tasksFromTable(table);
      const existing = chosen(table.name);
      if (existing !== null) projects.push({ name: table.name, existingId: existing, tasks: from_table.flatMap((p) => p.tasks) });
      else projects.push(...from_table);
    } else if (table.dest === "financas") transactions.push(...transactionsFromTable(table).rows);
    else if (table.dest === "fora") rows_out += table.rows.length;
  }
  phrase(leftOut, read.loosePages, "página solta", "páginas soltas");
  phrase(leftOut, rows_out, "linha de tabelas deixadas de fora", "linhas de tabelas deixadas de fora");
  return { ...base, source: read.source, account: choices.account ?? "", projects, companies, transactions };
}
