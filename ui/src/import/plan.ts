// What a read becomes: table rows as projects and tasks, companies with their people and
// cash-flow rows, the probes that ask the back end which companies exist, and the one plan that
// `import_run` writes. The screen calls `buildPlan` after every choice, so what it shows is what
// it sends.
import { type SheetTable, VCF_MORE, findColumn, findColumns, findExactColumn, keyWords, nameKey, parseAmount, readDay } from "./files";
import { type ImportRead, type TableSource, guessColumn, guessPriority, isOwnTransactions } from "./sources";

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
  /** The other numbers and addresses of the person, one a line; only when the file has some. */
  notes?: string;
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
  // Only for rows of our own export, read back as they went out.
  planned?: boolean;
  paidAt?: string;
  category?: string;
  account?: string;
  notes?: string;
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
  company: ["empresa", "company", "organization name", "organizacao", "organization", "razao social", "cliente"],
  person: ["nome", "name", "contato", "contact", "pessoa"],
  email: ["e-mail", "email"],
  phone: ["telefone", "celular", "whatsapp", "phone", "fone"],
  role: ["cargo", "funcao", "job title", "organization title", "role", "title"],
  city: ["cidade", "city"],
  segment: ["segmento", "nicho", "ramo", "setor", "industry"],
  site: ["site", "website", "web page", "url"],
  notes: ["observ", "notas", "notes", "anotacoes"],
};

// A person's name split over columns, as address books write it; whole header names only.
const NAME_PARTS = [
  ["first name", "given name", "primeiro nome", "nome proprio"],
  ["middle name", "additional name", "nome do meio", "segundo nome"],
  ["last name", "family name", "sobrenome", "ultimo nome"],
];

// Words of a number's label or header, by the order in which a number becomes the person's phone.
const MOBILE_WORDS = ["mobile", "celular", "cell", "cel", "movel", "whatsapp", "iphone"];
const BUSINESS_WORDS = ["business", "work", "trabalho", "comercial", "company", "empresa", "office", "escritorio"];

/** The column that labels a value column, as "Phone 1 - Label" labels "Phone 1 - Value"; -1 when none does. */
function label_column(head: string[], col: number): number {
  const base = nameKey(head[col]).replace(/\s*-\s*(value|valor)$/, "");
  const labels = ["label", "type", "tipo", "rotulo"].map((w) => `${base} - ${w}`);
  return head.findIndex((h) => labels.includes(nameKey(h)));
}

interface Found {
  value: string;
  /** The label cell, else the header, as written; the words of both decide what kind it is. */
  label: string;
  words: string[];
}

/** A row's values of some columns: cells holding several (a ":::" between them) give each. */
function values_of(head: string[], row: string[], cols: { col: number; label: number }[]): Found[] {
  const out: Found[] = [];
  for (const { col, label } of cols) {
    const label_text = label >= 0 ? cell_at(row, label).replace(/^\*\s*/, "").trim() : "";
    const words = keyWords(nameKey(`${head[col]} ${label_text}`));
    for (const part of cell_at(row, col).split(":::")) {
      const value = part.trim();
      if (value !== "" && !out.some((f) => f.value.toLowerCase() === value.toLowerCase())) out.push({ value, label: label_text || head[col].trim(), words });
    }
  }
  return out;
}

/** The person's phone: the first mobile, else the first business number, else the first. */
function phone_pick(phones: Found[]): Found | undefined {
  const first = (words: string[]) => phones.find((p) => p.words.some((w) => words.includes(w)));
  return first(MOBILE_WORDS) ?? first(BUSINESS_WORDS) ?? phones[0];
}

/** A number or address not taken, as a line of the notes: "Telefone (Home Phone): 11 3333-4444". */
function note_line(what: string, f: Found, plain: string[]): string {
  const label = plain.includes(nameKey(f.label)) ? "" : ` (${f.label})`;
  return `${what}${label}: ${f.value}`;
}

/** A table's rows as companies, rows of the same company name joined, each person a contact. */
export function companiesFromTable(table: SheetTable): CompanyIn[] {
  const head = table.head;
  const more_col = findExactColumn(head, [nameKey(VCF_MORE)]);
  // The notes of a person are not the company's.
  const company_head = head.map((h, i) => (i === more_col ? "" : h));
  const col = Object.fromEntries(Object.entries(COMPANY_KEYS).map(([k, keys]) => [k, findColumn(company_head, keys)])) as Record<
    keyof typeof COMPANY_KEYS,
    number
  >;
  const parts = NAME_PARTS.map((keys) => findExactColumn(head, keys));
  const split_name = parts.some((c) => c >= 0);
  // Beside split name columns only a whole "Nome" or "Name" is the person's full name, but for
  // Outlook in Portuguese, whose "Nome", "Segundo Nome" and "Sobrenome" are the parts.
  let person_col = split_name ? findExactColumn(head, COMPANY_KEYS.person) : col.person;
  if (split_name && parts[0] < 0 && person_col >= 0 && nameKey(head[person_col]) === "nome") [parts[0], person_col] = [person_col, -1];
  const has_person = split_name || (person_col >= 0 && person_col !== col.company);
  const with_labels = (cols: number[]) => cols.filter((c) => c !== more_col).map((c) => ({ col: c, label: label_column(head, c) }));
  const phone_cols = with_labels(findColumns(head, COMPANY_KEYS.phone));
  const email_cols = with_labels(findColumns(head, COMPANY_KEYS.email));
  const plain_phone = ["telefone", "phone", "fone"];
  const plain_email = ["e-mail", "email", "e-mail address"];
  const companies = new Map<string, CompanyIn>();
  for (const row of table.rows) {
    const get = (c: number) => cell_at(row, c).trim();
    let person = has_person && person_col !== col.company ? get(person_col) : "";
    // A part the name already ends with ("Márcia Assunção" and "Assunção") is not written twice.
    if (person === "" && split_name)
      person = parts
        .map(get)
        .filter((p) => p !== "")
        .reduce((name, p) => (name === "" ? p : name.toLowerCase().endsWith(p.toLowerCase()) ? name : `${name} ${p}`), "");
    const emails = values_of(head, row, email_cols);
    const phones = values_of(head, row, phone_cols);
    const email = emails[0]?.value ?? "";
    const phone = phone_pick(phones);
    const more = [
      ...phones.filter((p) => p !== phone).map((p) => note_line("Telefone", p, plain_phone)),
      ...emails.slice(1).map((e) => note_line("E-mail", e, plain_email)),
      ...(more_col >= 0 && get(more_col) !== "" ? [get(more_col)] : []),
    ].join("\n");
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
    if (person !== "" || email !== "") {
      const contact: ContactIn = { name: person, role: get(col.role), email, phone: phone?.value ?? "" };
      if (more !== "") contact.notes = more;
      company.contacts.push(contact);
    } else if (phone && company.phone === "") {
      company.phone = phone.value;
      if (more !== "") company.notes = company.notes === "" ? more : `${company.notes}\n${more}`;
    }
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

const YMD = /^\d{4}-\d{2}-\d{2}$/;

/** Our own export's rows as they went out; a row that is not in its shape counts as an error. */
function own_transactions(table: SheetTable): { rows: TxIn[]; errors: number } {
  const names = table.head.map((h) => h.trim());
  const at = (name: string) => names.indexOf(name);
  const col = { kind: at("kind"), description: at("description"), amount: at("amount"), due: at("due"), paid: at("paid_at"), category: at("category"), account: at("account"), notes: at("notes"), key: at("import_key") };
  const rows: TxIn[] = [];
  let errors = 0;
  for (const row of table.rows) {
    const get = (c: number) => cell_at(row, c).trim();
    const kind = get(col.kind);
    const cents = get(col.amount);
    const due = get(col.due);
    const paid = get(col.paid);
    if ((kind !== "in" && kind !== "out") || !/^\d{1,15}$/.test(cents) || Number(cents) === 0 || !YMD.test(due) || (paid !== "" && !YMD.test(paid))) {
      errors++;
      continue;
    }
    const amount = kind === "in" ? Number(cents) : -Number(cents);
    const description = get(col.description).replace(/\s+/g, " ") || "Sem descrição";
    const tx: TxIn = { date: due, description, amount, key: get(col.key) || `imp:${due}|${description}|${amount}` };
    if (paid === "") tx.planned = true;
    else if (paid !== due) tx.paidAt = paid;
    for (const f of ["category", "account", "notes"] as const) {
      const v = cell_at(row, col[f]);
      if (v.trim() !== "") tx[f] = v;
    }
    rows.push(tx);
  }
  return { rows, errors };
}

/**
 * A table's rows as signed cash-flow rows; rows without a day or an amount are counted as errors.
 * Our own export's transactions.csv is read by its own columns, its amounts in cents.
 */
export function transactionsFromTable(table: SheetTable): { rows: TxIn[]; errors: number } {
  if (isOwnTransactions(table.head)) return own_transactions(table);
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
