// Loaded on demand by the first opening: the user's Documents folder and path joining, through
// the shell's own standard-folder query and path-join command.
import { shell_bridge } from "./bridge/shell";

export const NO_PATHS = "o programa não informou a pasta Documentos";

/** The full path of the user's Documents folder. */
export async function documents_folder(): Promise<string> {
  const paths = shell_bridge()?.paths;
  if (!paths?.documentDir) throw NO_PATHS;
  return String(await paths.documentDir());
}

/** The parts joined into one path with the platform's separator. */
export async function path_join(...parts: string[]): Promise<string> {
  const paths = shell_bridge()?.paths;
  if (!paths?.join) throw NO_PATHS;
  return String(await paths.join(...parts));
}
