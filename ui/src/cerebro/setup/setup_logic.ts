// The set-up page's rules: its mode, the wizard's steps, the connect check's line and the create sequence.
import { command_call, error_text } from "../../bridge/command";
import { type Org, notes_index_run, setting_write, store_patch, store_reload } from "../../store/page_store";
import { type StarterAnswers, orgs_to_save, starter_dirs, starter_files } from "./starter";
import { today_text } from "../../kit/format";

export type SetupMode = "choose" | "create" | "connect";

/** The mode a value of `modo` asks for: "criar" and "conectar", anything else the choice. */
export function setup_mode(modo: string | null): SetupMode {
  if (modo === "criar") return "create";
  if (modo === "conectar") return "connect";
  return "choose";
}

export const STEP_NAMES = ["Você", "Para que", "Onde atua", "Onde salvar"] as const;

export type StepChip = "current" | "done" | "later";

export function step_chip(index: number, step: number): StepChip {
  if (index === step) return "current";
  return index < step ? "done" : "later";
}

/** Whether "Continuar" (or the final button) may leave the step. */
export function step_complete(step: number, answers: StarterAnswers): boolean {
  if (step === 0) return answers.name.trim() !== "";
  if (step === 1) return answers.areas.length > 0;
  if (step === 2) return true;
  return answers.root.trim() !== "";
}

/** What `vault_check` answers. */
export interface VaultCheck {
  exists: boolean;
  obsidian: boolean;
  notes: number;
  capped: boolean;
}

export interface CheckLine {
  text: string;
  ok: boolean;
}

/** The line under the connect field for a check's answer. */
export function check_line(check: VaultCheck): CheckLine {
  if (!check.exists) return { text: "Pasta não encontrada.", ok: false };
  const count = `${check.capped ? "Mais de " : ""}${check.notes.toLocaleString("pt-BR")} notas .md`;
  return { text: count + (check.obsidian ? " · veio do Obsidian" : ""), ok: true };
}

/** The connect form's main button: only a check that found the folder offers "Usar esta pasta". */
export function connect_label(check: VaultCheck | null): string {
  return check?.exists ? "Usar esta pasta" : "Salvar mesmo assim";
}

/**
 * Checks the folder, creates the base, stores the profile and the new organizations, reloads the
 * store and starts the index. Stops at the first failure and answers its message (what was done
 * stays done); null when every step passed.
 */
export async function starter_create(answers: StarterAnswers, existing: readonly Org[], today: string = today_text()): Promise<string | null> {
  try {
    await command_call("brain_check_root", { root: answers.root });
    await command_call("brain_create", {
      root: answers.root,
      dirs: starter_dirs(answers.areas),
      files: starter_files(answers, today),
    });
    await setting_write("profile.name", answers.name.trim());
    if (answers.role.trim() !== "") await setting_write("profile.role", answers.role.trim());
    for (const name of orgs_to_save(answers.orgs, existing.map((o) => o.name))) {
      await command_call("org_save", { id: null, name });
    }
  } catch (e) {
    return error_text(e);
  }
  await store_reload();
  // The new folder is indexed from scratch.
  store_patch({ index: { running: false, last: null, error: null } });
  void notes_index_run();
  return null;
}
