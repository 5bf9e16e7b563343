import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { BotAvatar } from "./BotAvatar";
import type { BotRec, ProjectRef } from "./records";
import { RecCard } from "./RecCard";

afterEach(() => {
  cleanup();
  bridge_remove();
});

const rec = (extra: Partial<BotRec> = {}): BotRec => ({
  id: 7,
  botId: 1,
  botName: "Finanças",
  runId: 1,
  title: "Pagar a luz",
  why: "",
  fact: "",
  inference: "",
  priority: 2,
  projectId: null,
  status: "new",
  taskId: null,
  createdAt: "2026-01-01 10:00:00",
  scope: "personal",
  rating: 1,
  ...extra,
});
const casa: ProjectRef = { id: 3, scope: "personal", name: "Casa", archived: false };
const card = (r: BotRec, projects: ProjectRef[] = []) =>
  render(<RecCard rec={r} projects={projects} onTask={async () => {}} onDecide={() => {}} />);

describe("the recommendation card", () => {
  it("goes back to the earlier rating, silently, when the rating is refused", async () => {
    bridge_install({ rec_rate: refuse("recomendação não encontrada") });
    card(rec());
    const down = screen.getByRole("button", { name: "Ruim: o bot evita esse tipo" });
    fireEvent.click(down);
    expect(down.getAttribute("aria-pressed")).toBe("true");
    await settle();
    await waitFor(() => expect(screen.getByRole("button", { name: "Boa: o bot usa como exemplo" }).getAttribute("aria-pressed")).toBe("true"));
    expect(down.getAttribute("aria-pressed")).toBe("false");
    expect(screen.queryByText(/não encontrada/)).toBeNull();
  });

  it.each([
    ["an open project", [casa], "Virou tarefa em Casa."],
    ["an archived one", [], "Virou tarefa."],
  ])("a task in %s", (_, projects, text) => {
    bridge_install({});
    const { container } = card(rec({ status: "task", projectId: 3 }), projects);
    expect(container.textContent).toContain(text);
    expect(screen.queryAllByRole("link").length).toBe(projects.length);
  });

  it("without open projects cannot become a task and says where to make one", () => {
    bridge_install({});
    const { container } = card(rec());
    expect((screen.getByRole("button", { name: "Virar tarefa" }) as HTMLButtonElement).disabled).toBe(true);
    expect(container.textContent).toContain("Crie um projeto em Projetos para receber tarefas.");
    expect(screen.getByRole("option").textContent).toBe("nenhum projeto");
  });
});

describe("the bot avatar", () => {
  it("labels a built-in mascot with the bot's current name and shows initials for one's own", () => {
    render(
      <>
        <BotAvatar botKey="fin" name="Porquinho" />
        <BotAvatar botKey="meu" name="Novo bot" size={48} />
      </>,
    );
    expect(screen.getByRole("img", { name: "Mascote do bot Porquinho: porquinho" })).toBeTruthy();
    expect(screen.getByText("No").getAttribute("aria-hidden")).toBe("true");
    expect(document.querySelectorAll("#bot-mascot-font").length).toBe(1);
  });
});

describe("the card's project", () => {
  it("takes the first project that appears after it was shown without any", () => {
    bridge_install({});
    const { rerender } = card(rec());
    rerender(<RecCard rec={rec()} projects={[casa]} onTask={async () => {}} onDecide={() => {}} />);
    expect((screen.getByRole("button", { name: "Virar tarefa" }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("3");
  });
});
