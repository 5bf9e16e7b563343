// The calendar commands the Calendário screen calls, typed.
import { command_call } from "../bridge/command";
import type { CalendarTask } from "./calendar";

export const calendar_range = (from: string, to: string) => command_call<CalendarTask[]>("calendar_range", { from, to });

/** The tray asks for 60 tasks. */
export const TRAY_LIMIT = 60;

export const calendar_unscheduled = () => command_call<CalendarTask[]>("calendar_unscheduled", { limit: TRAY_LIMIT });

/** Writes the calendar file at a path the save dialog gave; answers how many events it holds. */
export const extras_ics_save = (path: string, stamp: string) => command_call<number>("extras_ics_save", { path, stamp });
