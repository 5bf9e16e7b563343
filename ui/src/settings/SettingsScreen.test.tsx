import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import { SettingsScreen } from "./SettingsScreen";
import { type BackupFile, type DbInfo, SETTINGS_CARD_TITLES, stamp_text } from "./settings_logic";

const INFO: DbInfo = {
  path: "/dados/quorvelle.db",
  backupsDir: "/dados/backups",
  bytes: 1536,
  schemaVersion: 34,
  latestSchema: 34,
  startup: { backupBeforeMigration: null },
};

const file = (name: string, modified = 1_772_730_000): BackupFile => ({ name, path: `/dados/backups/${name}`, bytes: 2048, modified });
const OLD = file("quorvelle-20260301-090000-auto.db");
const NEW = file("quorvelle-20260305-140700-manual.db");
const SAFETY = "quorvelle-20260305-141000-pre-restauracao.db";

let fake: FakeBridge;
const waiting: Handler = () => new Promise(() => {});
const OTHER_CARDS = ["sec_status", "cloud_status", "sync_status", "ai_ram", "ai_status", "update_check", "projects_list", "extras_prefs"];

function install(handlers: Record<string, Handler> = {}) {
  fake = bridge_install({
    db_info: answer(INFO),
    backups_list: answer([OLD]),
    setting_set: answer(null),
    orgs_list: answer([]),
    settings_all: answer({}),
    // The other cards' first reads stay unanswered: their own tests cover what they show.
    ...Object.fromEntries(OTHER_CARDS.map((cmd) => [cmd, waiting])),
    ...handlers,
  });
}

async function mount(store: Partial<typeof PAGE_INITIAL> = {}) {
  store_patch(store);
  render(
    <MemoryRouter>
      <SettingsScreen />
    </MemoryRouter>,
  );
  await act(() => settle());
}

async function acting(fn: () => void) {
  await act(async () => {
    fn();
    await settle();
  });
}

const card = (name: string) => screen.getByRole("region", { name });
const calls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => {
  localStorage.clear();
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  install();
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("SettingsScreen", () => {
  it.each([
    ["no settings", {}],
    ["a model and every switch off", { "ui.segment": "freela", "backup.auto": false, "vault.path": "/n", "update.auto": false }],
  ])("places the fifteen cards in order with %s", async (_, settings) => {
    await mount({ settings });
    const titles = screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent);
    expect(titles).toEqual([...SETTINGS_CARD_TITLES]);
  });

  it("the header is followed by the store's error, or directly by Seu negócio", async () => {
    await mount();
    const header = screen.getByRole("heading", { level: 1, name: "Configurações" }).closest("header")!;
    expect(within(header).getByText("Dados locais, backups, base de conhecimento e organizações.")).toBeTruthy();
    expect(header.nextElementSibling).toBe(card("Seu negócio"));
    await acting(() => store_patch({ error: "banco indisponível" }));
    expect(header.nextElementSibling?.textContent).toBe("banco indisponível");
    expect(header.nextElementSibling?.getAttribute("role")).toBe("alert");
    expect(header.nextElementSibling?.nextElementSibling).toBe(card("Seu negócio"));
  });

  it("the export card offers its button, and the links lead to the menu and the test script", async () => {
    await mount();
    expect(within(card("Exportar tudo")).getByRole("button", { name: "Exportar para uma pasta" })).toBeTruthy();
    expect(within(card("Do jeito que você fala")).getByText("Vocabulário")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Personalizar o menu →" }).getAttribute("href")).toBe("/personalizar");
    expect(screen.getByRole("link", { name: "Abrir o roteiro de teste →" }).getAttribute("href")).toBe("/teste");
    expect(within(card("Teste do app")).getAllByText(/--test-mode/, { selector: "code" }).length).toBeGreaterThan(0);
  });

  it.each([["freela"], ["tudo"], [undefined]])("Trocar de modelo keeps %s and writes the empty text", async (segment) => {
    await mount({ settings: segment === undefined ? {} : { "ui.segment": segment } });
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Trocar de modelo →" })));
    expect(localStorage.getItem("quorvelle.segment.prev")).toBe(segment ?? "");
    expect(calls("setting_set")).toEqual([{ key: "ui.segment", value: "" }]);
    expect(PageStore.get().settings["ui.segment"]).toBe("");
  });

  it("a refused write of ui.segment keeps the setting and says why", async () => {
    install({ setting_set: refuse("banco indisponível") });
    await mount({ settings: { "ui.segment": "freela" } });
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Trocar de modelo →" })));
    expect(PageStore.get().settings["ui.segment"]).toBe("freela");
    expect(within(card("Seu negócio")).getByRole("alert").textContent).toBe("banco indisponível");
    expect(localStorage.getItem("quorvelle.segment.prev")).toBe("freela");
  });
});

describe("CrmVocabularyCard", () => {
  const vocab_card = () => card("Do jeito que você fala");
  const stage = (name: string) => within(vocab_card()).getByLabelText(`Nome do estágio ${name}`) as HTMLInputElement;

  it("saves the whole vocabulary, keeping what it does not edit, and the store takes it", async () => {
    await mount({ settings: { "ui.vocab": { pack: "clinica", stages: { contato: { name: "Triagem" } } } } });
    expect(stage("Primeiro contato").value).toBe("Triagem");
    const save = within(vocab_card()).getByRole("button", { name: "Salvar" });
    expect(save.hasAttribute("disabled")).toBe(true);
    await acting(() => fireEvent.change(stage("Primeiro contato"), { target: { value: "Primeiro contato" } }));
    await acting(() => fireEvent.change(within(vocab_card()).getByRole("textbox", { name: "empresas" }), { target: { value: "Pacientes" } }));
    await acting(() => fireEvent.click(save));
    const want = { pack: "clinica", stages: {}, terms: { empresas: "Pacientes" } };
    expect(calls("setting_set")).toEqual([{ key: "ui.vocab", value: want }]);
    expect(PageStore.get().settings["ui.vocab"]).toEqual(want);
    expect(within(vocab_card()).getByRole("status").textContent).toBe("Vocabulário salvo.");
  });

  it("a refused save keeps the fields and the store, with the back end's message", async () => {
    install({ setting_set: refuse("banco indisponível") });
    await mount();
    await acting(() => fireEvent.click(within(vocab_card()).getByLabelText("Esconder Diagnóstico")));
    await acting(() => fireEvent.click(within(vocab_card()).getByRole("button", { name: "Salvar" })));
    expect(within(vocab_card()).getByRole("alert").textContent).toBe("banco indisponível");
    expect(PageStore.get().settings["ui.vocab"]).toBeUndefined();
    expect((within(vocab_card()).getByLabelText("Esconder Diagnóstico") as HTMLInputElement).checked).toBe(true);
  });
});

describe("DataCard", () => {
  it("shows the database, the ok badge at the current schema and the backups", async () => {
    await mount();
    const c = card("Dados e backups");
    expect(within(c).getByText("Banco em dia").className).toContain("text-ok");
    expect(within(c).getByText("/dados/quorvelle.db").getAttribute("title")).toBe("/dados/quorvelle.db");
    expect(within(c).getByText("1,5 KB")).toBeTruthy();
    expect(within(c).queryByText("Antes de migrar")).toBeNull();
    expect(within(c).getByText(OLD.name).getAttribute("title")).toBe(OLD.path);
    expect(within(c).getByText("2,0 KB")).toBeTruthy();
    expect(within(c).getByText(stamp_text(OLD.modified))).toBeTruthy();
  });

  it("an older schema is muted; a migration's backup is listed", async () => {
    install({ db_info: answer({ ...INFO, schemaVersion: 33, startup: { backupBeforeMigration: "quorvelle-x-pre-migracao.db" } }), backups_list: answer([]) });
    await mount();
    const c = card("Dados e backups");
    expect(within(c).getByText("Banco por atualizar").className).toContain("text-muted");
    expect(within(c).getByText("Antes de migrar")).toBeTruthy();
    expect(within(c).getByText("quorvelle-x-pre-migracao.db")).toBeTruthy();
    expect(within(c).getByText("Nenhum backup ainda.")).toBeTruthy();
  });

  it.each([["db_info"], ["backups_list"]])("a failed %s on mount shows its message and no data", async (cmd) => {
    install({ [cmd]: refuse("banco indisponível") });
    await mount();
    const c = card("Dados e backups");
    expect(within(c).getByRole("alert").textContent).toBe("banco indisponível");
    expect(within(c).queryByText("Banco")).toBeNull();
    expect(within(c).getByText("Nenhum backup ainda.")).toBeTruthy();
  });

  it("a backup disables both buttons while it runs, then names the file and lists it", async () => {
    const made = deferred<BackupFile>();
    let listed = [OLD];
    install({ backup_now: () => made.promise, backups_list: () => listed });
    await mount();
    const c = card("Dados e backups");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: `Restaurar ${OLD.name}` })));
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Fazer backup agora" })));
    expect((within(c).getByRole("button", { name: "Fazendo backup…" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(c).getByRole("button", { name: "Restaurando…" }) as HTMLButtonElement).disabled).toBe(true);
    listed = [NEW, OLD];
    await acting(() => made.resolve(NEW));
    expect(within(c).getByRole("button", { name: "Fazer backup agora" })).toBeTruthy();
    expect(within(c).getByText(`Backup criado: ${NEW.name}`).className).toContain("text-ok");
    // The new file sorts first; the question about the older one stays open.
    const rows = [...within(c).getByRole("list", { name: "Backups" }).children];
    expect(rows.map((r) => r.getAttribute("role") ?? r.textContent?.slice(0, NEW.name.length))).toEqual([NEW.name, "alert"]);
    expect(fake.names().filter((n) => n === "db_info")).toHaveLength(2);
  });

  it("a failed backup shows the core's message", async () => {
    install({ backup_now: refuse("disco cheio") });
    await mount();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Fazer backup agora" })));
    expect(within(card("Dados e backups")).getByRole("alert").textContent).toBe("disco cheio");
  });

  it("restoring asks first, moves the question between rows, and cancels", async () => {
    install({ backups_list: answer([NEW, OLD]) });
    await mount();
    const c = card("Dados e backups");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: `Restaurar ${OLD.name}` })));
    const ask = within(c).getByRole("alert");
    expect(ask.textContent).toContain(`Trocar os dados atuais pelo backup de ${stamp_text(OLD.modified)}? O estado de agora fica guardado como backup antes.`);
    expect(within(ask).getByText(stamp_text(OLD.modified)).tagName).toBe("STRONG");
    expect(within(c).queryByText(OLD.name)).toBeNull();
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: `Restaurar ${NEW.name}` })));
    expect(within(c).getByText(OLD.name)).toBeTruthy();
    expect(within(c).queryByText(NEW.name)).toBeNull();
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Cancelar" })));
    expect(within(c).queryByRole("alert")).toBeNull();
    expect(calls("backup_restore")).toEqual([]);
  });

  it("a restore names the safety backup and reloads the card and the store", async () => {
    let listed = [OLD];
    install({
      backup_restore: () => {
        listed = [file(SAFETY), OLD];
        return SAFETY;
      },
      backups_list: () => listed,
      orgs_list: answer([{ id: "acme", name: "Acme", archived: false, projects: 0 }]),
    });
    await mount();
    const c = card("Dados e backups");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: `Restaurar ${OLD.name}` })));
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Restaurar" })));
    expect(calls("backup_restore")).toEqual([{ name: OLD.name }]);
    expect(within(c).getByText(`Dados restaurados. O estado anterior foi guardado em ${SAFETY}.`).className).toContain("text-ok");
    expect(within(c).getByText(SAFETY)).toBeTruthy();
    expect(PageStore.get().orgs.map((o) => o.id)).toEqual(["acme"]);
    expect(within(c).queryByText(/^Trocar os dados/)).toBeNull();
  });

  it("a refused restore keeps the question and shows why", async () => {
    install({ backup_restore: refuse("backup corrompido: x") });
    await mount();
    const c = card("Dados e backups");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: `Restaurar ${OLD.name}` })));
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Restaurar" })));
    expect(within(c).getByText("backup corrompido: x").getAttribute("role")).toBe("alert");
    expect(within(c).getByText(/^Trocar os dados/)).toBeTruthy();
    expect(calls("orgs_list")).toEqual([]);
  });

  it("the checkbox writes backup.auto", async () => {
    await mount();
    const box = screen.getByLabelText("Backup automático diário (ao abrir o app)") as HTMLInputElement;
    expect(box.checked).toBe(true);
    await acting(() => fireEvent.click(box));
    expect(calls("setting_set")).toEqual([{ key: "backup.auto", value: false }]);
    expect(box.checked).toBe(false);
  });

  it.each([
    ["0", []],
    ["101", []],
    ["", []],
    ["2.6", [{ key: "backup.keep", value: 3 }]],
    ["100", [{ key: "backup.keep", value: 100 }]],
  ])("typing %j in Manter writes %j", async (typed, writes) => {
    await mount({ settings: { "backup.keep": 7 } });
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    expect(field.value).toBe("7");
    await acting(() => fireEvent.change(field, { target: { value: typed } }));
    expect(calls("setting_set")).toEqual(writes);
    expect(field.value).toBe(writes.length ? String(writes[0].value) : "7");
  });
});

describe("OrganizationsCard", () => {
  const ORGS = [
    { id: "acme", name: "Acme", archived: false, projects: 1 },
    { id: "velha", name: "Velha", archived: true, projects: 0 },
  ];

  it("lists each organization with its count, the archived one marked", async () => {
    await mount({ orgs: ORGS });
    const c = card("Organizações");
    expect(within(c).getByText("1 projeto")).toBeTruthy();
    expect(within(c).getByText("0 projetos")).toBeTruthy();
    expect(within(c).getAllByText("Arquivada")).toHaveLength(1);
    expect(within(c).getByRole("button", { name: "Arquivar Acme" })).toBeTruthy();
    expect(within(c).getByRole("button", { name: "Restaurar Velha" })).toBeTruthy();
    expect(within(c).getByText("org:acme").getAttribute("title")).toBe("org:acme");
  });

  it("an empty list says Pessoal always exists", async () => {
    await mount();
    expect(within(card("Organizações")).getByText("Nenhuma organização. Seu escopo Pessoal sempre existe.")).toBeTruthy();
  });

  it("adds what is typed, after nothing for only spaces, and reloads the store", async () => {
    install({ org_save: answer("acme"), orgs_list: answer([ORGS[0]]) });
    await mount();
    const field = screen.getByLabelText("Nova organização") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Adicionar" })));
    expect(fake.names()).not.toContain("org_save");
    fireEvent.change(field, { target: { value: " Acme " } });
    await acting(() => fireEvent.submit(field));
    expect(calls("org_save")).toEqual([{ id: null, name: " Acme " }]);
    expect(field.value).toBe("");
    expect(PageStore.get().orgs).toEqual([ORGS[0]]);
  });

  it("renaming to nothing shows the core's refusal and stays in rename mode; Cancelar leaves it", async () => {
    install({ org_save: refuse("dê um nome à organização") });
    await mount({ orgs: ORGS });
    const c = card("Organizações");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Renomear Acme" })));
    const field = within(c).getByLabelText("Novo nome") as HTMLInputElement;
    expect(field.value).toBe("Acme");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "" } });
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Salvar nome" })));
    expect(calls("org_save")).toEqual([{ id: "acme", name: "" }]);
    expect(within(c).getByRole("alert").textContent).toBe("dê um nome à organização");
    expect(within(c).getByLabelText("Novo nome")).toBeTruthy();
    expect(calls("orgs_list")).toEqual([]);
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Cancelar" })));
    expect(within(c).queryByLabelText("Novo nome")).toBeNull();
  });

  it("a rename saves and leaves rename mode; archive and restore flip archived", async () => {
    install({ org_save: answer("acme"), org_archive: answer(null), orgs_list: answer(ORGS) });
    await mount({ orgs: ORGS });
    const c = card("Organizações");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Renomear Acme" })));
    fireEvent.change(within(c).getByLabelText("Novo nome"), { target: { value: "Acme Ltda" } });
    await acting(() => fireEvent.submit(within(c).getByLabelText("Novo nome")));
    expect(calls("org_save")).toEqual([{ id: "acme", name: "Acme Ltda" }]);
    expect(within(c).queryByLabelText("Novo nome")).toBeNull();
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Arquivar Acme" })));
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Restaurar Velha" })));
    expect(calls("org_archive")).toEqual([
      { id: "acme", archived: true },
      { id: "velha", archived: false },
    ]);
    expect(calls("orgs_list")).toHaveLength(3);
  });
});
