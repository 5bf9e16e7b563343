import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { type Prefs, prefs_defaults } from "../notices/notices";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { PreferenceCards } from "./PreferenceCards";

let fake: FakeBridge;
let stored: Prefs;

// A core that keeps what it is sent, lower-casing the hosts as the real one does for plain names.
const keep: Handler = (args) => {
  const p = args.prefs as Prefs;
  stored = { ...p, aiAllowHosts: p.aiAllowHosts.map((h) => h.replace(/^https:\/\//i, "").split("/")[0].toLowerCase()) };
  return stored;
};

async function mount(handlers: Record<string, Handler> = {}, prefs: Partial<Prefs> = {}) {
  stored = { ...prefs_defaults(), ...prefs };
  fake = bridge_install({
    extras_prefs: () => ({ prefs: stored, aiMonth: "2026-12", aiUsed: 2 }),
    extras_prefs_set: keep,
    projects_list: answer([
      { id: 1, name: "Site", archived: false, methods: [] },
      { id: 2, name: "Vida pessoal", archived: false, methods: ["gtd"] },
    ]),
    app_notify: answer(null),
    ...handlers,
  });
  render(<PreferenceCards />);
  await act(() => settle());
}

async function acting(fn: () => void) {
  await act(async () => {
    fn();
    await settle();
  });
}

const card = (name: string) => screen.getByRole("region", { name });
const sent = () => fake.calls.filter((c) => c.cmd === "extras_prefs_set").map((c) => c.args.prefs as Prefs);

afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("Notificações", () => {
  it("the master switch saves at once and dims the four, keeping their values", async () => {
    await mount({}, { notifyTasks: false });
    const c = card("Notificações");
    await acting(() => fireEvent.click(within(c).getByLabelText("Mostrar notificações")));
    expect(sent()).toEqual([{ ...prefs_defaults(), notify: false, notifyTasks: false }]);
    const group = within(c).getByLabelText("Follow-ups do CRM", { exact: false }).closest("div")!;
    expect(group.className).toContain("pointer-events-none");
    expect((within(c).getByLabelText(/Tarefas que vencem hoje/) as HTMLInputElement).checked).toBe(false);
    await acting(() => fireEvent.click(within(c).getByLabelText("Mostrar notificações")));
    expect(group.className).not.toContain("pointer-events-none");
    expect((within(c).getByLabelText(/Follow-ups do CRM/) as HTMLInputElement).checked).toBe(true);
    expect((within(c).getByLabelText(/Tarefas que vencem hoje/) as HTMLInputElement).checked).toBe(false);
  });

  it("a refused save keeps the switch where it went and shows why", async () => {
    await mount({ extras_prefs_set: refuse("banco indisponível") });
    await acting(() => fireEvent.click(screen.getByLabelText(/Contas do dia/)));
    expect((screen.getByLabelText(/Contas do dia/) as HTMLInputElement).checked).toBe(false);
    expect(within(card("Notificações")).getByRole("alert").textContent).toBe("banco indisponível");
  });

  it.each([
    [answer(null), "status", "Notificação enviada. Se não apareceu, confira as notificações do sistema para o Quorvelle."],
    [refuse("não"), "alert", "O sistema não deixou mostrar a notificação. Libere em configurações de notificação do sistema."],
  ])("the test notice tells how it went (%#)", async (notify, role, text) => {
    await mount({ app_notify: notify });
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Testar notificação" })));
    expect(fake.calls.find((c) => c.cmd === "app_notify")?.args).toEqual({ title: "Quorvelle", body: "As notificações estão funcionando." });
    expect(within(card("Notificações")).getByRole(role).textContent).toBe(text);
  });
});

describe("IA externa", () => {
  const limit = () => screen.getByPlaceholderText("ex.: 300") as HTMLInputElement;
  const hosts = () => within(card("IA externa")).getByRole("textbox", { name: /Endereços permitidos/ }) as HTMLTextAreaElement;
  const save = () => acting(() => fireEvent.click(screen.getByRole("button", { name: "Salvar IA externa" })));

  it("a fraction stops before anything is sent", async () => {
    await mount();
    fireEvent.change(limit(), { target: { value: "2.5" } });
    await save();
    expect(sent()).toEqual([]);
    expect(within(card("IA externa")).getByRole("alert").textContent).toBe("O limite precisa ser um número inteiro (ou vazio para sem limite).");
  });

  it("a save sends the split addresses and shows them back as stored, with the limit in the usage line", async () => {
    await mount();
    expect(within(card("IA externa")).getByText(/Usadas em/).textContent).toBe("Usadas em dezembro de 2026: 2.");
    fireEvent.change(limit(), { target: { value: "5" } });
    fireEvent.change(hosts(), { target: { value: "https://api.Exemplo.com/v1, *.outro.com" } });
    await save();
    expect(sent()[0]).toMatchObject({ aiMonthlyLimit: 5, aiAllowHosts: ["https://api.Exemplo.com/v1", "*.outro.com"] });
    expect(within(card("IA externa")).getByRole("status").textContent).toBe("IA externa salva.");
    expect(hosts().value).toBe("api.exemplo.com\n*.outro.com");
    expect(within(card("IA externa")).getByText(/Usadas em/).textContent).toBe("Usadas em dezembro de 2026: 2 de 5.");
  });

  it("a refusal shows the core's message and keeps the typed text", async () => {
    await mount({ extras_prefs_set: refuse("endereço inválido: https://") });
    fireEvent.change(hosts(), { target: { value: "https://" } });
    await save();
    expect(within(card("IA externa")).getByRole("alert").textContent).toBe("endereço inválido: https://");
    expect(hosts().value).toBe("https://");
  });
});

describe("Captura rápida and Exportar tudo", () => {
  it("the select offers the fallback first and stores the chosen project", async () => {
    await mount({}, { captureProject: 99 });
    const select = within(card("Captura rápida")).getByRole("combobox") as HTMLSelectElement;
    expect(select.options[0].textContent).toBe("Automático (Vida pessoal)");
    expect(select.value).toBe("");
    await acting(() => fireEvent.change(select, { target: { value: "1" } }));
    expect(sent()[0].captureProject).toBe(1);
    expect(select.value).toBe("1");
  });

  it.each([
    ["an opened window shows nothing", answer(null), null],
    ["a refusal shows its text", refuse("o Quorvelle está travado"), "o Quorvelle está travado"],
  ])("the capture button: %s", async (_, handler, alert) => {
    await mount({ extras_capture_open: handler });
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Abrir a captura agora" })));
    expect(fake.names().filter((n) => n === "extras_capture_open")).toHaveLength(1);
    expect(within(card("Captura rápida")).queryByRole("alert")?.textContent ?? null).toBe(alert);
  });

  it("a cancelled picker leaves no message; a chosen folder runs the export and names it", async () => {
    let folder: string | null = null;
    await mount({
      pick_folder: () => folder,
      extras_export_all: (a) => ({ folder: `${a.dir}/quorvelle-export-${a.day}`, rows: 7, tables: 2, projects: 1 }),
    });
    const c = card("Exportar tudo");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Exportar para uma pasta" })));
    expect(fake.names()).not.toContain("extras_export_all");
    expect(within(c).queryByRole("status")).toBeNull();
    expect(within(c).queryByRole("alert")).toBeNull();
    folder = "/tmp/x";
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Exportar para uma pasta" })));
    const call = fake.calls.find((x) => x.cmd === "extras_export_all")!;
    expect(call.args.dir).toBe("/tmp/x");
    expect(String(call.args.day)).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(within(c).getByRole("status").textContent).toBe(`Pronto: 7 registros e 1 projeto exportados para /tmp/x/quorvelle-export-${call.args.day}`);
  });

  it("a picker that cannot open says so as a sentence until the user acts elsewhere on the page", async () => {
    const NO_PICKER = "a janela do sistema para escolher arquivos e pastas não abre aqui (no navegador ou sem tela)";
    await mount({ pick_folder: refuse(NO_PICKER) });
    const c = card("Exportar tudo");
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Exportar para uma pasta" })));
    expect(within(c).getByRole("alert").textContent).toBe("A janela do sistema para escolher arquivos e pastas não abre aqui (no navegador ou sem tela)");
    // Inside the card the message stays; the next action elsewhere ends it.
    await acting(() => fireEvent.pointerDown(within(c).getByRole("alert")));
    expect(within(c).queryByRole("alert")).not.toBeNull();
    await acting(() => fireEvent.pointerDown(within(card("Captura rápida")).getByRole("button", { name: "Abrir a captura agora" })));
    expect(within(c).queryByRole("alert")).toBeNull();
    expect(fake.names()).not.toContain("extras_export_all");
  });
});
