// The commands the Social screen and its post studio call, typed.
import { command_call } from "../../bridge/command";
import type { Post } from "./social";

/** What would answer the caption variations: the AI, or why none can, and the bot's examples. */
export interface VariationsPrep {
  provider: { kind: string; id: string; model: string } | null;
  providerError: string | null;
  examples: number;
}

export const social_posts = (scope: string) => command_call<Post[]>("social_posts", { scope });
export const social_post_save = (post: Post, now: string) => command_call<number>("social_post_save", { post, now });
export const social_post_move = (id: number, status: string, now: string) => command_call<Post>("social_post_move", { id, status, now });
export const social_post_reschedule = (id: number, day: string) => command_call<Post>("social_post_reschedule", { id, day });
export const social_post_delete = (id: number) => command_call<null>("social_post_delete", { id });
export const social_publish_open = (id: number, network: string) => command_call<string>("social_publish_open", { id, network });
export const social_variations_prepare = () => command_call<VariationsPrep>("social_variations_prepare");
export const social_variations = (title: string, caption: string, networks: string[], consent: boolean) =>
  command_call<string[]>("social_variations", { title, caption, networks, consent });
