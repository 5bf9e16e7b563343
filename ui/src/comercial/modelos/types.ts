// The records the business models screen reads and the state its views share.
import type { AreaKey, ModelPackage } from "../../data/models";

export type Origin = "copia" | "projeto" | "zero" | "arquivo";

/** One of the user's own models as `models_list` gives it; `data` is null when it did not parse. */
export interface UserModel {
  id: number | null;
  scope: string;
  area: string;
  name: string;
  origin: string;
  data: ModelPackage | null;
  createdAt: string;
  updatedAt: string;
}

/** The uses of one model key; the averages only over finished projects. */
export interface ModelStat {
  modelKey: string;
  uses: number;
  finished: number;
  plannedAvgMin: number | null;
  realAvgMin: number | null;
}

export interface ProjectRef {
  id: number;
  name: string;
  scope: string;
  archived: boolean;
}

/** What `model_from_project` answers: contents with the project they came from. */
export interface FromProject extends Partial<ModelPackage> {
  fromProject: { id: number; name: string; scope: string; minutes: number };
}

/** A card of the gallery: a built-in package (`p:` key) or a user model (`u:` key). */
export interface Card {
  key: string;
  name: string;
  pkg: ModelPackage;
  userId: number | null;
  /** The user model's area; null for a package. */
  area: string | null;
}

/** The model open in the editor: a working copy of its contents and what it is compared with. */
export interface EditorState {
  id: number | null;
  area: string;
  name: string;
  origin: string;
  pkg: ModelPackage;
  statKey: string | null;
}

export type Tab = Exclude<AreaKey, "outro"> | "meus";

/** What an application created, as the panel hands it to the screen. */
export interface Applied {
  message: string;
  projectId: number;
  proposalId: number;
}
