import { command_call } from "../bridge/command";

/** The native save dialog; the chosen path, or null when cancelled. */
export async function saveDialog(title: string, defaultName: string, ext: string, label: string): Promise<string | null> {
  const path = await command_call<string | null>("pick_save", { title, defaultName, ext, label });
  return typeof path === "string" && path !== "" ? path : null;
}

/** The native folder dialog; the chosen folder, or null when cancelled. */
export async function folderDialog(title: string): Promise<string | null> {
  const path = await command_call<string | null>("pick_folder", { title });
  return typeof path === "string" && path !== "" ? path : null;
}

/** The native open dialog; the chosen files, an empty list when cancelled. */
export async function openDialog(title: string, label: string, exts: string[], multiple = false): Promise<string[]> {
  const files = await command_call<string[] | null>("pick_open", { title, label, exts, multiple });
  return Array.isArray(files) ? files : [];
}

/**
 * The native open dialog for one program: its filter, named by `label`, shows every file, since a
 * program on Linux has no extension. The chosen file, or null when cancelled.
 */
export async function programDialog(title: string, label: string): Promise<string | null> {
  const files = await command_call<string[] | null>("pick_open", { title, label, exts: [], multiple: false, anyFile: true });
  return Array.isArray(files) && typeof files[0] === "string" && files[0] !== "" ? files[0] : null;
}
