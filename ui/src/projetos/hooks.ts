// The hooks the Projetos screen and its views share; a view imports them from here, never from
// the screen.
import { useMemo } from "react";
import { usePageStore, useScopeOptions } from "../store/page_store";
import type { ScopeName } from "./projects";

/** Every scope name the page knows, archived organizations included, for labelling groups. */
export function useScopeNames(): ScopeName[] {
  const orgs = usePageStore().orgs;
  const options = useScopeOptions();
  return useMemo(() => {
    const seen = new Set(options.map((o) => o.id));
    return [...options, ...orgs.filter((o) => !seen.has(`org:${o.id}`)).map((o) => ({ id: `org:${o.id}`, name: o.name }))];
  }, [orgs, options]);
}
