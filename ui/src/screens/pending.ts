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

/** Every route of the main view whose screen is still to come, with the call it makes first. */
export const PENDING_SCREENS: PendingScreenInfo[] = [];
