// The first-opening screen's content and the handling of its answer.
import { command_call } from "../bridge/command";
import { setting_write } from "../store/page_store";
import { whats_new_mark_seen } from "../updates/whats_new";

export type FirstAnswer = "keep" | "create" | "connect" | "skip";

export interface FirstChoice {
  answer: Exclude<FirstAnswer, "skip">;
  title: string;
  text: string;
  icon: "book-check" | "sparkles" | "folder-open";
  recommended: boolean;
}

/** The last non-empty part of a folder path split at "\" and "/", or the whole text. */
export function folder_name(vault: string): string {
  const parts = vault.split(/[\\/]/).filter((p) => p !== "");
  return parts.length > 0 ? parts[parts.length - 1] : vault;
}

export function first_opening_kicker(vault: string): string {
  return vault !== "" ? "NOVA INSTALAÇÃO" : "PRIMEIRA ABERTURA";
}

/** The large choices, in order; the plain "start without notes" button is offered only without a folder. */
export function first_opening_choices(vault: string): FirstChoice[] {
  const has = vault !== "";
  const choices: FirstChoice[] = [];
  if (has)
    choices.push({
      answer: "keep",
      title: "Continuar com a minha base",
      text: `Seus dados e a pasta ${folder_name(vault)} continuam aqui.`,
      icon: "book-check",
      recommended: true,
    });
  choices.push({
    answer: "create",
    title: has ? "Criar uma base nova" : "Criar minha base de conhecimento",
    text: "Quatro perguntas e ele monta pastas, modelos e o guia.",
    icon: "sparkles",
    recommended: !has,
  });
  choices.push({
    answer: "connect",
    title: has ? "Conectar outra pasta" : "Conectar uma pasta que já existe",
    text: "Qualquer pasta de notas em Markdown. Vindo do Obsidian? Traga o seu cofre como está.",
    icon: "folder-open",
    recommended: false,
  });
  return choices;
}

export function first_opening_can_skip(vault: string): boolean {
  return vault === "";
}

/** Where each answer leads once the screen is answered; null stays on the current route. */
export function first_answer_route(answer: FirstAnswer): string | null {
  if (answer === "create") return "/cerebro?modo=criar";
  if (answer === "connect") return "/cerebro?modo=conectar";
  return null;
}

/**
 * What the layout does with the answer (the caller has already marked the screen answered): a
 * new installation removes its marker (a failure is ignored) and settles the release notes; then
 * the answer's own write or navigation.
 */
export async function first_answer_handle(
  answer: FirstAnswer,
  freshInstall: boolean,
  navigate: (to: string) => void,
): Promise<void> {
  if (freshInstall) {
    void command_call("app_welcome_done").catch(() => {});
    whats_new_mark_seen();
  }
  if (answer === "skip") {
    await setting_write("onboarding.skipped", true).catch(() => {});
    return;
  }
  const to = first_answer_route(answer);
  if (to !== null) navigate(to);
}
