// The types the Calendário screen's views share; a view imports them from here, never from the
// screen or another view.

/** Opens a task of the calendar in the task panel. */
export type OpenTask = (t: { id: number; projectId: number }) => void;
