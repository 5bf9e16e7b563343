import { useEffect, useState } from "react";
import { command_call } from "../bridge/command";
import type { WidgetCall } from "./bodies";

/** The loading state of one widget. */
export interface WidgetQuery<T = unknown> {
  data: T | null;
  error: boolean;
}

export const QUERY_START: WidgetQuery = { data: null, error: false };

/** The state after one load's outcome: data clears the error, any failure clears the data. */
export function query_outcome<T>(outcome: { ok: true; value: T } | { ok: false; reason: unknown }): WidgetQuery<T> {
  if (outcome.ok) return { data: outcome.value, error: false };
  return { data: null, error: true };
}

/**
 * Runs `load` when the widget comes on screen and whenever an input changes. The previous data
 * stays until the new result lands; a result that comes after the widget left the screen or its
 * inputs changed is dropped.
 */
export function widget_query<T>(load: () => Promise<T>, inputs: readonly unknown[]): WidgetQuery<T> {
  const [state, setState] = useState<WidgetQuery<T>>(QUERY_START as WidgetQuery<T>);
  useEffect(() => {
    let live = true;
    load().then(
      (value) => live && setState(query_outcome<T>({ ok: true, value })),
      (reason) => live && setState(query_outcome<T>({ ok: false, reason })),
    );
    return () => {
      live = false;
    };
    // The inputs are the dependency list by design: `load` changes at every render.
  }, inputs);
  return state;
}

/** The widget's command call through `widget_query`; reloads when the call's inputs change. */
export function widget_command<T = unknown>(call: WidgetCall): WidgetQuery<T> {
  return widget_query<T>(() => command_call<T>(call.command, call.args), [call.command, ...call.inputs]);
}
