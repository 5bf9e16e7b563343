/** The name of the notes folder that the first opening proposes inside the Documents folder. */
export const NOTES_FOLDER_NAME = "Base de conhecimento";

/** The proposed notes folder, or null when the shell cannot tell where Documents is. */
export async function proposed_notes_folder(): Promise<string | null> {
  try {
    const { documents_folder, path_join } = await import("../path");
    return await path_join(await documents_folder(), NOTES_FOLDER_NAME);
  } catch {
    return null;
  }
}
