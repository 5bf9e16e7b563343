// The answer of a command that a later version builds, and the honest text the screens show for it.
import { error_text } from "../bridge/command";

export const UNAVAILABLE_PREFIX = "ainda não disponível nesta versão";
export const UNAVAILABLE_TEXT = "Ainda não disponível nesta versão.";

/** A failure that only says the command comes in a later version. */
export function is_unavailable(message: string): boolean {
  return message.startsWith(UNAVAILABLE_PREFIX);
}

/** A failure's text for the screen: the placeholder for a command not built yet, else its message. */
export function failure_text(e: unknown): string {
  const text = error_text(e);
  return is_unavailable(text) ? UNAVAILABLE_TEXT : text;
}
