// The page's shared view of the cloud backup status: the hook that polls it and the page event
// that tells every listener to read it again.
import { useEffect, useState } from "react";
import { command_call } from "../bridge/command";
import { page_event_listen, page_event_send } from "../events/page_events";
import type { CloudStatus } from "./cloud_logic";

const POLL_MS = 60_000;

/** Tells the sidebar and every other listener that the cloud status may have changed. */
export function cloudStatusChanged(): void {
  page_event_send("quorvelle:cloud");
}

/**
 * The last `cloud_status` answer, or null before the first: read at mount, every minute and on
 * every `quorvelle:cloud`; a failed read keeps the last answer.
 */
export function useCloudStatus(): CloudStatus | null {
  const [status, setStatus] = useState<CloudStatus | null>(null);
  useEffect(() => {
    let live = true;
    const poll = () =>
      void command_call<CloudStatus>("cloud_status").then(
        (v) => live && v !== null && typeof v === "object" && setStatus(v),
        () => {},
      );
    poll();
    const timer = window.setInterval(poll, POLL_MS);
    const stop = page_event_listen("quorvelle:cloud", poll);
    return () => {
      live = false;
      window.clearInterval(timer);
      stop();
    };
  }, []);
  return status;
}
