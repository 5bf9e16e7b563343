import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { page_event_send } from "../events/page_events";
import { type Handler, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import { CloudBackupCard, password_changed_text } from "./CloudBackupCard";
import { CloudPeekPanel } from "./CloudPeekPanel";
import { CloudSetupWizard } from "./CloudSetupWizard";
import type { CloudStatus } from "./cloud_logic";

afterEach(() => {
  cleanup();
  bridge_remove();
  vi.useRealTimers();
});

const STATUS: CloudStatus = {
  configured: true,
  keyHere: true,
  enabled: true,
  folder: "/home/u/Dropbox/Quorvelle",
  folderOk: true,
  everyHours: 4,
  onClose: true,
  passwordAt: "",
  lastAt: "",
  lastFile: "",
  lastError: "",
  device: "mesa",
  peekAt: "",
};

// The card names a version's writer from the two-computer set; off here unless a test says.
const SYNC_OFF = { enabled: false, devices: [], conflicts: [] };

async function mount(status: Partial<CloudStatus>, handlers: Record<string, Handler> = {}) {
  const fake = bridge_install({
    cloud_status: answer({ ...STATUS, ...status }),
    cloud_versions: answer([]),
    cloud_set: answer(null),
    sync_status: answer(SYNC_OFF),
    ...handlers,
  });
  render(<CloudBackupCard />);
  await act(() => settle());
  return fake;
}

/** A local stamp of the present moment, as the back end writes them. */
function stamp_now(): string {
  const d = new Date();
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

const card = () => screen.getByRole("region", { name: "Backup criptografado na sua nuvem" });
const args = (fake: { calls: Array<{ cmd: string; args: Record<string, unknown> }> }, cmd: string) =>
  fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe("CloudBackupCard", () => {
  it("shows only its title until the first status arrives", async () => {
    const wait = deferred();
    bridge_install({ cloud_status: () => wait.promise, sync_status: answer(SYNC_OFF) });
    render(<CloudBackupCard />);
    await act(() => settle());
    expect(within(card()).queryAllByRole("button")).toEqual([]);
    expect(card().textContent).toBe("Backup criptografado na sua nuvem");
  });

  it("the frequency keeps the current on and on-close values", async () => {
    const fake = await mount({ enabled: false, onClose: false });
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Frequência do backup"), { target: { value: "24" } });
      await settle();
    });
    expect(args(fake, "cloud_set")).toEqual([{ enabled: false, everyHours: 24, onClose: false, folder: null }]);
  });

  it.each([
    ["without any version, Ligar also makes a backup", [], ["cloud_set", "cloud_backup_now"]],
    [
      "with a version, Ligar only turns on",
      [{ file: "quorvelle-s-20260310-090000.qbak", bytes: 10, ownSet: true, meta: { at: "2026-03-10T09:00:00", device: "mesa" } }],
      ["cloud_set"],
    ],
  ])("%s", async (_, versions, sent) => {
    const fake = await mount({ enabled: false }, { cloud_versions: answer(versions), cloud_backup_now: answer({ file: "f.qbak", at: "" }) });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Ligar" }));
      await settle();
    });
    expect(fake.names().filter((n) => n === "cloud_set" || n === "cloud_backup_now")).toEqual(sent);
    expect(screen.getByRole("status").textContent).toBe("Backup na nuvem ligado.");
  });

  it("a version of the other computer and its browsing header name it as the two-computer card does", async () => {
    const versions = [
      { file: "b.qbak", bytes: 10, ownSet: true, meta: { at: stamp_now(), device: "vm", deviceId: "bbbbbbbbbbbb" } },
      { file: "a.qbak", bytes: 10, ownSet: true, meta: { at: stamp_now(), device: "vm", deviceId: "aaaaaaaaaaaa" } },
    ];
    const devices = [
      { id: "aaaaaaaaaaaa", name: "Mesa", isMe: true },
      { id: "bbbbbbbbbbbb", name: "Desktop do estúdio", isMe: false },
    ];
    await mount(
      {},
      {
        cloud_versions: answer(versions),
        sync_status: answer({ me: "aaaaaaaaaaaa", devices }),
        cloud_peek_open: answer({ ...TAB, file: "b.qbak", device: "vm" }),
        cloud_peek_list: answer([]),
        cloud_peek_close: answer(null),
      },
    );
    const rows = within(screen.getByRole("list", { name: "Versões" })).getAllByRole("listitem");
    expect(rows.map((r) => r.getAttribute("aria-label")?.replace(/^.* · /, ""))).toEqual(["Desktop do estúdio", "este computador"]);
    await act(async () => {
      fireEvent.click(within(rows[0]).getByRole("button", { name: "Consultar" }));
      await settle();
    });
    expect(screen.getByText("Versão do backup · Desktop do estúdio")).toBeTruthy();
  });

  it("without the key here, backup, browsing and turning on are blocked", async () => {
    await mount(
      { enabled: false, keyHere: false },
      { cloud_versions: answer([{ file: "a.qbak", bytes: 10, ownSet: true, meta: { at: stamp_now(), device: "mesa" } }, { file: "b.qbak", bytes: 5, ownSet: false, meta: null }]) },
    );
    expect(screen.getByText(/A chave do backup não está neste computador/)).toBeTruthy();
    for (const name of ["Fazer backup agora", "Ligar", "Consultar"]) expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('1 arquivo(s) de outro conjunto nesta pasta: abra com "Restaurar com a senha".')).toBeTruthy();
  });

  it("a refused password change shows its error alone: the earlier backup line goes", async () => {
    await mount({}, { cloud_backup_now: answer({ file: "quorvelle-1.qbak" }), cloud_password: () => Promise.reject("senha atual errada") });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Fazer backup agora" }));
      await settle();
    });
    expect(screen.getByText("Backup feito: quorvelle-1.qbak")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Trocar a senha" }));
    const panel = within(screen.getByRole("group", { name: "Trocar a senha do backup" }));
    fireEvent.change(panel.getByLabelText("Senha atual ou chave de recuperação"), { target: { value: "errada" } });
    fireEvent.change(panel.getByLabelText("Senha nova"), { target: { value: "frase nova bem longa" } });
    fireEvent.change(panel.getByLabelText("Repita a senha nova"), { target: { value: "frase nova bem longa" } });
    await act(async () => {
      fireEvent.click(panel.getByRole("button", { name: "Trocar a senha" }));
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toBe("senha atual errada");
    expect(screen.queryByText("Backup feito: quorvelle-1.qbak")).toBeNull();
  });

  it("a password change that moved the backups to a new key shows the new recovery key once, until it is kept", async () => {
    const cases = [
      { answer: "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456-789A", rotated: true },
      { answer: null, rotated: false },
    ];
    for (const c of cases) {
      cleanup();
      await mount({}, { cloud_password: answer(c.answer) });
      fireEvent.click(screen.getByRole("button", { name: "Trocar a senha" }));
      const panel = within(screen.getByRole("group", { name: "Trocar a senha do backup" }));
      fireEvent.change(panel.getByLabelText("Senha atual ou chave de recuperação"), { target: { value: "frase antiga bem longa" } });
      fireEvent.change(panel.getByLabelText("Senha nova"), { target: { value: "frase nova bem longa" } });
      fireEvent.change(panel.getByLabelText("Repita a senha nova"), { target: { value: "frase nova bem longa" } });
      await act(async () => {
        fireEvent.click(panel.getByRole("button", { name: "Trocar a senha" }));
        await settle();
      });
      if (c.rotated) {
        const shown = within(screen.getByRole("group", { name: "Nova chave de recuperação" }));
        expect(screen.getByTestId("new-recovery-key").textContent).toBe(c.answer);
        const done = shown.getByRole("button", { name: "Concluir" }) as HTMLButtonElement;
        expect(done.disabled).toBe(true);
        fireEvent.click(shown.getByLabelText("Guardei a nova chave fora deste computador"));
        await act(async () => {
          fireEvent.click(done);
          await settle();
        });
      }
      expect(screen.queryByRole("group", { name: "Nova chave de recuperação" })).toBeNull();
      expect(screen.getByText(password_changed_text(c.rotated))).toBeTruthy();
    }
  });

  it("after a pass of the two computers the card reads the status again: taken out of the set, it is off", async () => {
    let enabled = true;
    await mount({}, { cloud_status: () => ({ ...STATUS, enabled, lastAt: stamp_now() }) });
    expect(card().textContent).toContain("Ligado · último");
    enabled = false;
    await act(async () => {
      page_event_send("quorvelle:sync");
      await settle();
    });
    expect(card().textContent).toContain("Configurado · desligado");
  });

  it("reads again when another part of the page tells the cloud status changed, but not after its own news", async () => {
    const fake = await mount({}, { cloud_set: answer(null) });
    const reads = () => fake.names().filter((n) => n === "cloud_status").length;
    const before = reads();
    await act(async () => {
      page_event_send("quorvelle:cloud");
      await settle();
    });
    expect(reads()).toBe(before + 1);
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Frequência do backup"), { target: { value: "24" } });
      await settle();
    });
    expect(reads()).toBe(before + 2);
  });
});

const TAB = {
  token: "tok",
  file: "a.qbak",
  at: "2026-03-10T09:00:00",
  device: "mesa",
  tabs: [
    { kind: "projects", total: 1, deleted: 0, changed: 0 },
    { kind: "tasks", total: 3, deleted: 0, changed: 0 },
    { kind: "companies", total: 1, deleted: 0, changed: 0 },
    { kind: "documents", total: 0, deleted: 0, changed: 0 },
    { kind: "transactions", total: 0, deleted: 0, changed: 0 },
  ],
};

describe("CloudPeekPanel", () => {
  it("closing before the version opened still closes it once it has", async () => {
    const opening = deferred();
    const fake = bridge_install({ cloud_peek_open: () => opening.promise, cloud_peek_close: answer(null) });
    const { unmount } = render(<CloudPeekPanel file="a.qbak" onClose={() => {}} onRestore={() => {}} />);
    await act(() => settle());
    unmount();
    await act(async () => {
      opening.resolve(TAB);
      await settle();
    });
    expect(args(fake, "cloud_peek_close")).toEqual([{ token: "tok" }]);
  });

  it("typing quickly sends one list call 200 ms after the last key", async () => {
    vi.useFakeTimers();
    const fake = bridge_install({ cloud_peek_open: answer(TAB), cloud_peek_list: answer([]), cloud_peek_close: answer(null) });
    render(<CloudPeekPanel file="a.qbak" onClose={() => {}} onRestore={() => {}} />);
    await act(() => settle());
    expect(args(fake, "cloud_peek_list")).toEqual([{ kind: "tasks", filter: "all", q: "" }]);
    const box = screen.getByLabelText("Buscar nesta versão");
    for (const q of ["r", "re", "rev"]) {
      fireEvent.change(box, { target: { value: q } });
      await act(async () => {
        vi.advanceTimersByTime(120);
        await settle();
      });
    }
    await act(async () => {
      vi.advanceTimersByTime(200);
      await settle();
    });
    expect(args(fake, "cloud_peek_list")).toEqual([
      { kind: "tasks", filter: "all", q: "" },
      { kind: "tasks", filter: "all", q: "rev" },
    ]);
    expect(screen.getByText("Nada com essa busca.")).toBeTruthy();
  });

  it("a full list asks for a search, and a changed item copies the version's text", async () => {
    const items = Array.from({ length: 300 }, (_, i) => ({
      id: i + 1,
      title: `T${i + 1}`,
      sub: "",
      body: i === 0 ? "antes" : "",
      state: i === 0 ? "changed" : "same",
      now: i === 0 ? { title: "T1 agora", sub: "", body: "depois" } : null,
      canBring: false,
    }));
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void written.push(t) }, configurable: true });
    bridge_install({ cloud_peek_open: answer(TAB), cloud_peek_list: answer(items), cloud_peek_close: answer(null) });
    render(<CloudPeekPanel file="a.qbak" onClose={() => {}} onRestore={() => {}} />);
    await act(() => settle());
    expect(screen.getByText(/Mostrando os 300 primeiros: use a busca\./)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText("T1").closest("button")!);
      await settle();
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copiar o texto da versão" }));
      await settle();
    });
    expect(written).toEqual(["T1\n\nantes"]);
    expect(screen.getByRole("status").textContent).toBe("Copiado: T1");
  });
});

describe("CloudSetupWizard", () => {
  async function at_step2(handlers: Record<string, Handler>) {
    const fake = bridge_install({ cloud_detect: answer([{ name: "Dropbox", path: "/home/u/Dropbox" }]), ...handlers });
    const closed: string[] = [];
    render(<CloudSetupWizard onClose={() => closed.push("close")} onDone={(t) => closed.push(t)} />);
    await act(() => settle());
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Continuar" }));
      await settle();
    });
    fireEvent.change(screen.getByLabelText("Senha"), { target: { value: "frase bem longa 1" } });
    fireEvent.change(screen.getByLabelText("Repita a senha"), { target: { value: "frase bem longa 1" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Criar a chave" }));
      await settle();
    });
    return { fake, closed };
  }

  it("closing at the key step asks in the kit's dialog; going back keeps the wizard, confirming closes it", async () => {
    const ask = vi.spyOn(window, "confirm");
    const { closed } = await at_step2({ cloud_setup: answer("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH") });
    const wizard = () => screen.getByRole("dialog", { name: "Ligar o backup na nuvem" });
    fireEvent.click(within(wizard()).getByRole("button", { name: "Fechar" }));
    const question = screen.getByRole("dialog", { name: "Fechar mesmo assim?" });
    expect(question.textContent).toContain("A chave de recuperação não vai aparecer de novo.");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Fechar mesmo assim?" })).toBeNull();
    expect(closed).toEqual([]);
    fireEvent.click(within(wizard()).getByRole("button", { name: "Fechar" }));
    fireEvent.click(screen.getByRole("button", { name: "Fechar mesmo assim" }));
    expect(closed).toEqual(["close"]);
    expect(ask).not.toHaveBeenCalled();
  });

  it("a refused set-up keeps step 2 with the back end's text", async () => {
    const { fake } = await at_step2({ cloud_setup: () => Promise.reject("a pasta não existe") });
    expect(screen.getByRole("alert").textContent).toBe("a pasta não existe");
    expect(screen.getByText("BACKUP NA NUVEM · PASSO 2 DE 4")).toBeTruthy();
    expect(args(fake, "cloud_setup")).toEqual([{ folder: "/home/u/Dropbox", password: "frase bem longa 1" }]);
  });

  it("step 3's button makes the first backup at once; a failure is retried from step 4; the last step turns backups on at 4 h with on-close", async () => {
    let tries = 0;
    const { fake, closed } = await at_step2({
      cloud_setup: answer("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH"),
      cloud_backup_now: () => (++tries === 1 ? Promise.reject("pasta cheia") : { file: "quorvelle-x-1.qbak", at: "" }),
      cloud_verify: answer({ at: "" }),
      cloud_set: answer(null),
    });
    fireEvent.change(screen.getByLabelText("2º grupo"), { target: { value: "bbbb" } });
    fireEvent.change(screen.getByLabelText("7º grupo"), { target: { value: "gggg" } });
    fireEvent.click(screen.getByLabelText("Guardei a chave fora deste computador"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Fazer o primeiro backup" }));
      await settle();
    });
    // One press made the backup: step 4 has no second button of the same name.
    expect(args(fake, "cloud_backup_now")).toHaveLength(1);
    expect(screen.getByText("BACKUP NA NUVEM · PASSO 4 DE 4")).toBeTruthy();
    expect(screen.getByText(/A pasta das notas não vai no backup/)).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("pasta cheia");
    expect(screen.queryByRole("button", { name: "Fazer o primeiro backup" })).toBeNull();
    expect(fake.names().filter((n) => n.startsWith("cloud_set"))).toEqual(["cloud_setup"]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Tentar de novo" }));
      await settle();
    });
    expect(screen.getByText("Primeiro backup feito e conferido.")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(args(fake, "cloud_verify")).toEqual([{ file: "quorvelle-x-1.qbak" }]);
    expect(args(fake, "cloud_set")).toEqual([{ enabled: true, everyHours: 4, onClose: true, folder: null }]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Concluir" }));
      await settle();
    });
    expect(closed).toEqual(["Backup na nuvem ligado: primeiro backup feito e conferido."]);
  });

  it("while the first backup runs, step 4 says so and offers no button", async () => {
    const backup = deferred<{ file: string; at: string }>();
    await at_step2({ cloud_setup: answer("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH"), cloud_backup_now: () => backup.promise });
    fireEvent.change(screen.getByLabelText("2º grupo"), { target: { value: "BBBB" } });
    fireEvent.change(screen.getByLabelText("7º grupo"), { target: { value: "GGGG" } });
    fireEvent.click(screen.getByLabelText("Guardei a chave fora deste computador"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Fazer o primeiro backup" }));
      await settle();
    });
    expect(screen.getByRole("status").textContent).toBe("Gravando e conferindo…");
    expect(within(screen.getByRole("dialog", { name: "Ligar o backup na nuvem" })).queryByRole("button", { name: /backup|Tentar/ })).toBeNull();
  });

  // In a browser tab the system's folder window does not open: the folder is typed instead.
  const NO_WINDOW = "a janela do sistema para escolher arquivos e pastas não abre aqui (no navegador ou sem tela); use o Quorvelle na janela do programa";
  it.each([
    { detected: [], typed: " /home/u/Nuvem da empresa ", sent: "/home/u/Nuvem da empresa" },
    { detected: [{ name: "Dropbox", path: "/home/u/Dropbox" }], typed: "/mnt/backup", sent: "/mnt/backup" },
  ])("a folder typed by hand ($typed, $detected.length found) is the one set up", async ({ detected, typed, sent }) => {
    const fake = bridge_install({
      cloud_detect: answer(detected),
      pick_folder: refuse(NO_WINDOW),
      cloud_setup: answer("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH"),
    });
    render(<CloudSetupWizard onClose={() => {}} onDone={() => {}} />);
    await act(() => settle());
    const next = () => screen.getByRole("button", { name: "Continuar" }) as HTMLButtonElement;
    expect(next().disabled).toBe(detected.length === 0);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Outra pasta…" }));
      await settle();
    });
    const field = screen.getByRole("textbox", { name: "Pasta escolhida à mão" }) as HTMLInputElement;
    expect(screen.getByRole("alert").textContent).toBe(NO_WINDOW);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: typed } });
    // Typing chooses the line of the hand-picked folder and clears the picker's refusal.
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByRole("radio", { name: "Pasta escolhida à mão" }) as HTMLInputElement).checked).toBe(true);
    if (detected.length > 0) expect((screen.getByRole("radio", { name: "Dropbox" }) as HTMLInputElement).checked).toBe(false);
    expect(next().disabled).toBe(false);
    await act(async () => {
      fireEvent.click(next());
      await settle();
    });
    fireEvent.change(screen.getByLabelText("Senha"), { target: { value: "frase bem longa 1" } });
    fireEvent.change(screen.getByLabelText("Repita a senha"), { target: { value: "frase bem longa 1" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Criar a chave" }));
      await settle();
    });
    expect(args(fake, "cloud_setup")).toEqual([{ folder: sent, password: "frase bem longa 1" }]);
  });

  it("a folder from the system's window fills the field; a detected one chosen again wins; blanks alone keep Continuar off", async () => {
    bridge_install({ cloud_detect: answer([{ name: "Dropbox", path: "/home/u/Dropbox" }]), pick_folder: answer("/home/u/Outra") });
    render(<CloudSetupWizard onClose={() => {}} onDone={() => {}} />);
    await act(() => settle());
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Outra pasta…" }));
      await settle();
    });
    const field = screen.getByRole("textbox", { name: "Pasta escolhida à mão" }) as HTMLInputElement;
    expect(field.value).toBe("/home/u/Outra");
    expect((screen.getByRole("radio", { name: "Pasta escolhida à mão" }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("radio", { name: "Dropbox" }));
    expect((screen.getByRole("radio", { name: "Pasta escolhida à mão" }) as HTMLInputElement).checked).toBe(false);
    fireEvent.change(field, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Continuar" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
