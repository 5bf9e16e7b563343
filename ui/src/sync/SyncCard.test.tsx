import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { SyncCard } from "./SyncCard";
import { SyncWatcher } from "./SyncWatcher";
import { CloudBackupCard } from "../cloud/CloudBackupCard";
import type { ConflictView } from "./sync_logic";

afterEach(() => {
  cleanup();
  bridge_remove();
  vi.useRealTimers();
});

const ME = { id: "aaaaaaaaaaaa", name: "DESKTOP-01", isMe: true, hasTurn: true, open: true, heartbeat: 1, pairedAt: "2026-03-01T10:00:00" };
const OTHER = { id: "bbbbbbbbbbbb", name: "MacBook", isMe: false, hasTurn: false, open: false, heartbeat: 0, pairedAt: "2026-03-02T10:00:00" };
const STATUS = {
  enabled: true,
  available: true,
  folder: "/home/u/Dropbox/Quorvelle",
  devices: [ME],
  max: 2,
  meName: "DESKTOP-01",
  openSince: "",
  otherOpen: null,
  arriving: null,
  behind: false,
  conflicts: [] as ConflictView[],
  lastError: "",
  lastAt: "",
  lastAction: "",
  mergedAt: "",
  mergedFrom: "MacBook",
  mergedAuto: 2,
};

const conflict = (index: number, patch: Partial<ConflictView> = {}): ConflictView => ({
  index,
  table: "tasks",
  what: "Tarefa",
  title: `T${index}`,
  diff: [["title", `aqui ${index}`, `lá ${index}`]],
  localDeleted: false,
  remoteDeleted: false,
  chosen: "local",
  ...patch,
});

async function mount(status: object, handlers: Record<string, Handler> = {}) {
  const fake = bridge_install({ sync_status: answer({ ...STATUS, ...status }), orgs_list: answer([]), settings_all: answer({}), ...handlers });
  render(<SyncCard />);
  await act(() => settle());
  return fake;
}

const count = (fake: { names(): string[] }, cmd: string) => fake.names().filter((n) => n === cmd).length;

describe("SyncCard", () => {
  it("hides the pairing code ten minutes after it arrived", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    await mount({}, { sync_pair_code: answer("ABCD-EFGH-JKLM") });
    fireEvent.click(screen.getByRole("button", { name: "Gerar código de pareamento" }));
    await act(() => settle());
    expect(screen.getByText("ABCD · EFGH · JKLM")).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(595_000);
    });
    expect(screen.queryByText("ABCD · EFGH · JKLM")).not.toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(screen.queryByText("ABCD · EFGH · JKLM")).toBeNull();
    expect(screen.getByRole("button", { name: "Gerar código de pareamento" })).toBeTruthy();
  });

  it("with the set full, one computer has the turn and the pairing steps say no place is free", async () => {
    await mount({ devices: [{ ...ME, hasTurn: false }, { ...OTHER, hasTurn: true, open: true, heartbeat: Math.floor(Date.now() / 1000) }] });
    expect(screen.getByText("Este · sem a vez")).toBeTruthy();
    expect(screen.getByText("Outro · com a vez")).toBeTruthy();
    expect(screen.getByText(/^aberto agora · com a vez · pareado em/)).toBeTruthy();
    expect(screen.getByText("Remova o antigo (2 de 2 vagas ocupadas; nenhuma livre).")).toBeTruthy();
    expect(screen.getByRole("button", { name: "2 de 2: remova um antes" })).toBeTruthy();
  });

  it("a computer that handed over reads so, one left out by the other's turn does not", async () => {
    const now = Math.floor(Date.now() / 1000);
    await mount({ devices: [{ ...ME, hasTurn: false, released: true }, { ...OTHER, open: true, heartbeat: now, released: false }] });
    expect(screen.getByText("Este · passou a vez")).toBeTruthy();
    expect(screen.getByText(/^aberto agora · sem a vez · pareado em/)).toBeTruthy();
  });

  it("a failed action shows the back end's message and reads no status", async () => {
    const fake = await mount({}, { sync_now: refuse("a pasta sumiu") });
    const before = count(fake, "sync_status");
    fireEvent.click(screen.getByRole("button", { name: "Conferir a pasta" }));
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("a pasta sumiu");
    expect(count(fake, "sync_status")).toBe(before);
  });

  it("Enter in the computer's name saves it; Escape gives up without saving", async () => {
    const fake = await mount({}, { sync_rename: answer(null) });
    fireEvent.click(screen.getByRole("button", { name: "Renomear" }));
    fireEvent.keyDown(screen.getByLabelText("Nome deste computador"), { key: "Escape" });
    expect(screen.queryByLabelText("Nome deste computador")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Renomear" }));
    const field = screen.getByLabelText("Nome deste computador");
    fireEvent.change(field, { target: { value: "Escritório" } });
    fireEvent.submit(field);
    await act(() => settle());
    expect(fake.calls.filter((c) => c.cmd === "sync_rename").map((c) => c.args)).toEqual([{ name: "Escritório" }]);
  });

  it("the review moves on after a choice, shows deleted and empty sides, and ends with Pronto", async () => {
    const list = [conflict(0), conflict(1, { localDeleted: true }), conflict(2, { diff: [], chosen: "remote" })];
    const fake = await mount({ devices: [ME, OTHER], conflicts: list }, { sync_resolve: answer(null) });
    const review = () => within(screen.getByRole("region", { name: "Os dois mexeram" }));
    expect(review().getByText("Título: aqui 0")).toBeTruthy();
    expect(review().getByText("Título: lá 0")).toBeTruthy();
    fireEvent.click(review().getByRole("button", { name: "Ficar com a do MacBook" }));
    await act(() => settle());
    expect(fake.calls.filter((c) => c.cmd === "sync_resolve").map((c) => c.args)).toEqual([{ index: 0, takeLocal: false }]);
    expect(review().getByText("Tarefa · T1")).toBeTruthy();
    expect(review().getByText("apagado aqui")).toBeTruthy();
    fireEvent.click(review().getByRole("button", { name: "Próximo" }));
    expect(review().getAllByText("mudou")).toHaveLength(2);
    expect(review().getByRole("button", { name: "Ficar com a do MacBook ✓" }).getAttribute("aria-pressed")).toBe("true");
    expect(review().getByRole("button", { name: "Pronto" })).toBeTruthy();
    expect(review().queryByRole("button", { name: "Próximo" })).toBeNull();
  });
});

describe("one sync_status read shared by the page", () => {
  it("the card, the watcher and the backup card read it once when Configurações opens, and once a minute", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const fake = bridge_install({
      sync_status: answer(STATUS),
      cloud_status: answer({ configured: false }),
      orgs_list: answer([]),
      settings_all: answer({}),
    });
    render(
      <>
        <SyncWatcher />
        <SyncCard />
        <CloudBackupCard />
      </>,
    );
    await act(() => settle());
    expect(count(fake, "sync_status")).toBe(1);
    expect(screen.getAllByText("DESKTOP-01").length).toBeGreaterThan(0);
    await act(async () => {
      vi.advanceTimersByTime(60_000);
      await settle();
    });
    // The card on screen asks every 30 s; that is the one interval for all.
    expect(count(fake, "sync_status")).toBe(3);
  });
});

describe("SyncWatcher", () => {
  it("shows the report of a background pass for eight seconds", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const fake = bridge_install({ sync_status: answer(STATUS), orgs_list: answer([]), settings_all: answer({}) });
    render(<SyncWatcher />);
    await act(() => settle());
    act(() => fake.emit("sync-changed", { action: "pull", from: "MacBook", mergedAuto: 0, conflicts: 0 }));
    await act(() => settle());
    expect(screen.getByRole("status").textContent).toBe("Dados atualizados com a versão de MacBook.");
    await act(async () => {
      vi.advanceTimersByTime(8_100);
    });
    expect(screen.queryByRole("status")).toBeNull();
  });
});
