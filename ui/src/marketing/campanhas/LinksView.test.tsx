// The links view's clipboard failures, which a browser with its permission granted never shows.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageStore, store_patch } from "../../store/page_store";
import { bridge_install, bridge_remove, refuse } from "../../testing/fake_bridge";
import { COPY_FAILED, LinksView, QR_COPY_FAILED, SAVED_NOT_COPIED } from "./LinksView";
import type { MktData } from "./records";

const DATA: MktData = {
  campaigns: [{ id: 3, scope: "personal", name: "Verão", slug: "verao", channel: "Meta Ads", paid: true, notes: "", archived: false }],
  spend: [],
  links: [
    {
      id: 8,
      campaignId: 3,
      destination: "https://site.com.br/",
      placement: "impresso",
      content: "",
      url: "https://site.com.br/?utm_source=impresso&utm_medium=qrcode&utm_campaign=verao",
      createdAt: "2026-03-07T12:00:00.000Z",
    },
  ],
  touches: [],
  companies: [],
};

let exec: typeof document.execCommand;
beforeEach(() => {
  localStorage.clear();
  store_patch({ settings: {} });
  exec = document.execCommand;
  // A clipboard that refuses everything, the selection copy included.
  Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("negado")) }, configurable: true });
  document.execCommand = () => false;
});
afterEach(() => {
  cleanup();
  bridge_remove();
  document.execCommand = exec;
  Reflect.deleteProperty(navigator, "clipboard");
});

function start(handlers: Parameters<typeof bridge_install>[0]) {
  const bridge = bridge_install(handlers);
  const errors: (string | null)[] = [];
  let reloads = 0;
  render(
    <LinksView
      scope="personal"
      data={DATA}
      opps={[]}
      act={async (run) => {
        try {
          await run();
          return true;
        } catch {
          return false;
        }
      }}
      reload={async () => {
        reloads += 1;
      }}
      onError={(text) => errors.push(text)}
      onNew={() => {}}
    />,
  );
  return { bridge, errors, reloads: () => reloads };
}

describe("a clipboard that refuses", () => {
  it("after a save keeps the link saved, remembers the destination and says it is saved and to copy from the list", async () => {
    const { bridge, errors, reloads } = start({ mkt_link_save: () => 9, setting_set: () => null });
    fireEvent.change(screen.getByLabelText("Página de destino"), { target: { value: " https://site.com.br/promo " } });
    fireEvent.change(screen.getByLabelText("Variação (opcional)"), { target: { value: "Vídeo Curto" } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar e copiar" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(SAVED_NOT_COPIED));
    // Saved is no error: the screen's error line is only cleared.
    expect(errors).toEqual([null]);
    expect(bridge.calls[0]).toEqual({
      cmd: "mkt_link_save",
      args: { link: { id: null, campaignId: 3, destination: " https://site.com.br/promo ", placement: "instagram-bio", content: "Vídeo Curto", url: "", createdAt: "" } },
    });
    expect(PageStore.get().settings["mkt.dest"]).toEqual({ personal: "https://site.com.br/promo" });
    expect(bridge.calls.find((c) => c.cmd === "setting_set")?.args).toEqual({ key: "mkt.dest", value: { personal: "https://site.com.br/promo" } });
    expect(localStorage.getItem("quorvelle.mkt.dest.personal")).toBeNull();
    await waitFor(() => expect(reloads()).toBe(1));
    expect((screen.getByLabelText("Variação (opcional)") as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("button", { name: "Salvo e copiado" })).toBeNull();
  });

  it("a refused save stores and copies nothing and keeps the fields", async () => {
    const { errors, reloads } = start({ mkt_link_save: refuse("a página de destino precisa ser um endereço completo (https://…)") });
    fireEvent.change(screen.getByLabelText("Página de destino"), { target: { value: "site.com.br" } });
    fireEvent.change(screen.getByLabelText("Variação (opcional)"), { target: { value: "a" } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar e copiar" }));
    await waitFor(() => expect(errors).toEqual(["a página de destino precisa ser um endereço completo (https://…)"]));
    expect(PageStore.get().settings["mkt.dest"]).toBeUndefined();
    expect(reloads()).toBe(0);
    expect((screen.getByLabelText("Página de destino") as HTMLInputElement).value).toBe("site.com.br");
    expect((screen.getByLabelText("Variação (opcional)") as HTMLInputElement).value).toBe("a");
  });

  it("a save after a refusal clears the refusal and says the link is saved", async () => {
    let refuse_next = true;
    const { errors } = start({
      mkt_link_save: () => {
        if (!refuse_next) return 9;
        refuse_next = false;
        throw "a página de destino precisa ser um endereço completo (https://…)";
      },
      setting_set: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "Salvar e copiar" }));
    await waitFor(() => expect(errors).toEqual(["a página de destino precisa ser um endereço completo (https://…)"]));
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Salvar e copiar" }));
    await waitFor(() => expect(errors).toEqual(["a página de destino precisa ser um endereço completo (https://…)", null]));
    expect(screen.getByRole("status").textContent).toBe(SAVED_NOT_COPIED);
    // A change to the link being built takes the line away.
    fireEvent.change(screen.getByLabelText("Variação (opcional)"), { target: { value: "b" } });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("copying a saved link shows the same message", async () => {
    const { errors } = start({});
    fireEvent.click(screen.getByRole("button", { name: "Copiar link" }));
    await waitFor(() => expect(errors).toEqual([COPY_FAILED]));
    expect(screen.queryByRole("button", { name: "Copiado" })).toBeNull();
  });

  it("an image that cannot be made or copied says so", async () => {
    // A web view that draws no canvas.
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const { errors } = start({});
    fireEvent.click(screen.getByRole("button", { name: "QR code do link" }));
    expect(screen.getByRole("img", { name: `QR code de ${DATA.links[0].url}` })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Copiar imagem" }));
    await waitFor(() => expect(errors).toEqual([QR_COPY_FAILED]));
    expect(screen.queryByRole("button", { name: "Imagem copiada" })).toBeNull();
  });
});
