import { scope_read } from "../events/storage";

/** The first command a screen of a later version calls, with its arguments. */
export interface PendingCall {
  command: string;
  args: Record<string, unknown>;
}

/** A screen that a later version builds: its title (for pages outside the catalogue) and its call. */
export interface PendingScreenInfo {
  route: string;
  title?: string;
  call?: (now: Date) => PendingCall;
}

const call = (command: string, args: (now: Date) => Record<string, unknown> = () => ({})) => (now: Date) => ({
  command,
  args: args(now),
});

/** Every route of the main view whose screen is still to come, with the call it makes first. */
export const PENDING_SCREENS: PendingScreenInfo[] = [
  { route: "/prospeccao", call: call("prospect_campaigns", () => ({ scope: scope_read("prospect") })) },
  { route: "/social", call: call("social_posts", () => ({ scope: scope_read("social") })) },
];
