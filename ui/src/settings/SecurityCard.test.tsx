import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LockScreen } from "../lock/LockScreen";
import { LockState } from "../lock/lock_state";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { SecurityCard } from "./SecurityCard";

const OFF = { enabled: false, locked: false, stage: "senha", totp: false, hello: false, helloAvailable: false, idleMin: null, lockWithWindows: false, codesLeft: 0, waitSecs: 0, log: [] };
const ON = { ...OFF, enabled: true, idleMin: 15 };
const OFFER = { secret: "ABCDEFGHIJKLMNOP", uri: "otpauth://totp/Quorvelle:Ana?secret=ABCDEFGHIJKLMNOP&issuer=Quorvelle" };

beforeEach(() => LockState.set(null));
afterEach(() => {
  cleanup();
  bridge_remove();
});

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const click = async (name: string) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await act(() => settle());
};

async function wizard_step2(extra: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const fake = bridge_install({ sec_status: answer(OFF), sec_setup_password: answer(true), sec_totp_new: answer(OFFER), ...extra });
  render(<SecurityCard />);
  await act(() => settle());
  await click("Ligar a segurança");
  type("Senha", "frase longa");
  type("Repita a senha", "frase longa");
  await click("Continuar");
  return fake;
}

describe("SecurityCard wizard", () => {
  it("two different passwords are refused without a call", async () => {
    const fake = bridge_install({ sec_status: answer(OFF) });
    render(<SecurityCard />);
    await act(() => settle());
    await click("Ligar a segurança");
    type("Senha", "frase longa");
    type("Repita a senha", "frase longo");
    await click("Continuar");
    expect(screen.getByRole("alert").textContent).toBe("As duas senhas estão diferentes");
    expect(fake.names()).toEqual(["sec_status"]);
  });

  it("password only turns the lock on", async () => {
    let st: Record<string, unknown> = OFF;
    const fake = await wizard_step2({ sec_status: () => st, sec_setup_finish: () => ((st = ON), ON) });
    expect(fake.calls.find((c) => c.cmd === "sec_totp_new")?.args).toEqual({ name: "Quorvelle" });
    await click("Só senha, sem 2º fator");
    expect(fake.calls.find((c) => c.cmd === "sec_setup_finish")?.args).toEqual({ confirm: "", idleMin: 15 });
    expect(screen.getByText("ligada")).toBeTruthy();
    expect(screen.getByText("Senha ao abrir e depois de 15 min parado. Enquanto travado, nada do app responde, só a tela de trava.")).toBeTruthy();
  });

  it("checks the code at the sixth digit; a right one locks the field; the 4th code finishes", async () => {
    let right = false;
    const codes = Array.from({ length: 10 }, (_, i) => `AAA${i + 2}-BBBB`);
    const fake = await wizard_step2({ sec_totp_check: () => right, sec_codes_new: answer(codes), sec_setup_finish: answer({ ...ON, totp: true }) });
    expect(screen.getByText("ABCD EFGH IJKL MNOP")).toBeTruthy();
    type("Digite o código que apareceu no app", "12a34");
    expect(fake.names()).not.toContain("sec_totp_check");
    type("Digite o código que apareceu no app", "123456");
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe(
      "Código errado: confira se o relógio do celular está certo e digite o código que está na tela agora",
    );
    right = true;
    type("Digite o código que apareceu no app", "123457");
    await act(() => settle());
    expect(screen.getByText(/Código certo\. O app está ligado ao Quorvelle\./)).toBeTruthy();
    expect((screen.getByLabelText("Digite o código que apareceu no app") as HTMLInputElement).disabled).toBe(true);
    await click("Continuar");
    const finish = screen.getByRole("button", { name: "Guardei · ligar a segurança" }) as HTMLButtonElement;
    type("Para conferir, digite o 4º código", "aaa5-bbb");
    expect(finish.disabled).toBe(true);
    type("Para conferir, digite o 4º código", "aaa5-bbbb");
    expect(finish.disabled).toBe(false);
    await click("Guardei · ligar a segurança");
    expect(fake.calls.find((c) => c.cmd === "sec_setup_finish")?.args).toEqual({ confirm: "AAA5-BBBB", idleMin: 15 });
    expect(screen.getByText("ligada")).toBeTruthy();
  });

  it("a failure after the password keeps step 1 with the message", async () => {
    await wizard_step2({ sec_totp_new: refuse("banco ocupado") });
    expect(screen.getByRole("alert").textContent).toBe("Banco ocupado");
    expect(screen.getByText("LIGAR A SEGURANÇA · PASSO 1 DE 3")).toBeTruthy();
  });
});

describe("SecurityCard with the lock on", () => {
  it("turning off with the password shows the lock off and keeps the log", async () => {
    const log = [{ at: Date.now() / 1000, what: "Tentativa errada", how: "senha" }];
    bridge_install({ sec_status: answer({ ...ON, log }), sec_disable: answer({ ...OFF, log }) });
    render(<SecurityCard />);
    await act(() => settle());
    expect(screen.queryByRole("button", { name: "Ligar a biometria" })).toBeNull();
    expect(screen.queryByText("Códigos de recuperação")).toBeNull();
    await click("Desligar");
    type("Senha atual", "frase longa");
    fireEvent.click(screen.getAllByRole("button", { name: "Desligar" }).at(-1)!);
    await act(() => settle());
    expect(screen.getByText("desligada")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Ligar a segurança" })).toBeTruthy();
    expect(screen.getByText("Tentativa errada").closest("tr")?.className).toContain("text-[#9A3B12]");
  });
});

describe("LockScreen", () => {
  const locked = { ...ON, locked: true };
  it.each<[string, Record<string, unknown>, string[], string[]]>([
    ["password only", locked, ["Quorvelle travado", "Destravar"], []],
    ["password then code", { ...locked, totp: true }, ["Passo 1 de 2", "Continuar"], []],
    ["second step with codes", { ...locked, totp: true, stage: "segundo", codesLeft: 3 }, ["Código do autenticador", "Usar um código de recuperação", "Voltar para a senha"], []],
    ["second step without codes", { ...locked, totp: true, stage: "segundo", codesLeft: 0 }, ["Código do autenticador"], ["Usar um código de recuperação"]],
    ["a wait", { ...locked, waitSecs: 120 }, ["Muitas tentativas erradas: espere 120 s."], []],
  ])("%s", async (_n, status, shown, hidden) => {
    bridge_install({});
    render(<LockScreen status={status as never} />);
    await act(() => settle());
    for (const t of shown) expect(screen.getAllByText(t).length).toBeGreaterThan(0);
    for (const t of hidden) expect(screen.queryByText(t)).toBeNull();
  });

  it("a wrong password's message ends in a stop; the code form drops letters and sends at the sixth digit", async () => {
    const fake = bridge_install({ sec_unlock_password: refuse("senha não confere"), sec_unlock_code: answer({ ...ON }) });
    const { rerender } = render(<LockScreen status={{ ...locked, totp: true } as never} />);
    type("Senha", "errada");
    fireEvent.submit(screen.getByRole("form", { name: "Destravar" }));
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("Senha não confere.");
    rerender(<LockScreen status={{ ...locked, totp: true, stage: "segundo" } as never} />);
    await act(() => settle());
    expect(screen.queryByRole("alert")).toBeNull();
    type("Código de 6 dígitos", "12a345");
    expect(fake.names()).not.toContain("sec_unlock_code");
    type("Código de 6 dígitos", "123456");
    await act(() => settle());
    expect(fake.calls.at(-1)).toEqual({ cmd: "sec_unlock_code", args: { code: "123456" } });
  });

  it("the recovery form sends the code as typed in upper case; the links switch back and return to the password", async () => {
    const fake = bridge_install({ sec_unlock_recovery: refuse("código de recuperação não confere"), sec_back: answer({ ...locked, totp: true }) });
    render(<LockScreen status={{ ...locked, totp: true, stage: "segundo", codesLeft: 4 } as never} />);
    await click("Usar um código de recuperação");
    expect(screen.getByText(/restam 4\./)).toBeTruthy();
    type("Código (ex.: K7QM-2XPA)", "abcd-efgh ");
    fireEvent.submit(screen.getByRole("form", { name: "Código de recuperação" }));
    await act(() => settle());
    expect(fake.calls.at(-1)).toEqual({ cmd: "sec_unlock_recovery", args: { code: "ABCD-EFGH " } });
    expect(screen.getByRole("alert").textContent).toBe("Código de recuperação não confere.");
    await click("Usar o código do app");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("heading", { name: "Código do autenticador" })).toBeTruthy();
    await click("Voltar para a senha");
    expect(fake.calls.at(-1)).toEqual({ cmd: "sec_back", args: {} });
  });
});
