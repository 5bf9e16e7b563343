import { Check } from "lucide-react";
import { type KeyboardEvent, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { shell_bridge, shell_listen } from "../bridge/shell";
import { today_text } from "../kit/format";
import { type Prefs, prefs_defaults } from "../notices/notices";
import type { Org } from "../store/page_store";
import { type CaptureInput, type CaptureProject, KINDS, capture_project_pick, capture_save } from "./capture_logic";
import { type LineCompany, type LineKind, capture_line_read } from "./line_read";

interface Lists {
  projects: CaptureProject[];
  companies: LineCompany[];
  captureProject: number | null;
}

/** The user's own choices, which win over the line's reading until the window is reset. */
interface Overrides {
  kind?: LineKind;
  projectId?: number | null;
  companyId?: number | null;
  date?: string;
  time?: string;
}

const call = (name: string, args: Record<string, unknown> = {}) => command_call(name, args);

/** The projects, the capture project and every scope's companies; a failed load gives empty lists. */
async function lists_load(): Promise<Lists> {
  const [projects, prefs, orgs] = await Promise.all([
    command_call<CaptureProject[]>("projects_list").catch(() => []),
    command_call<{ prefs: Prefs }>("extras_prefs").then(
      (r) => r.prefs,
      () => prefs_defaults(),
    ),
    command_call<Org[]>("orgs_list").catch(() => []),
  ]);
  const scopes = ["personal", ...(Array.isArray(orgs) ? orgs : []).filter((o) => !o.archived).map((o) => `org:${o.id}`)];
  const companies = await Promise.all(scopes.map((scope) => command_call<LineCompany[]>("crm_companies", { scope }).catch(() => [])));
  return {
    projects: Array.isArray(projects) ? projects : [],
    companies: companies.flatMap((list) => (Array.isArray(list) ? list : [])),
    captureProject: prefs?.captureProject ?? null,
  };
}

function window_hide() {
  try {
    void shell_bridge()?.window?.hide?.();
  } catch {
    // a door without window operations has nothing to hide
  }
}

const field = "w-full rounded-md border border-line-strong bg-raised px-2 py-1.5 text-[13.5px] text-fg";

/** The quick-capture window: one line read into an inbox item, a task or a CRM follow-up. */
export function CaptureView() {
  const [lists, setLists] = useState<Lists>({ projects: [], companies: [], captureProject: null });
  const [line, setLine] = useState("");
  const [over, setOver] = useState<Overrides>({});
  const [answer, setAnswer] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const busy = useRef(false);

  const reload = useCallback(() => {
    void lists_load().then(setLists);
  }, []);

  const reset = useCallback(() => {
    setLine("");
    setOver({});
    setAnswer(null);
    setError(null);
    setSaved(false);
    reload();
    requestAnimationFrame(() => input.current?.focus());
  }, [reload]);

  useEffect(() => {
    reset();
    const stop = shell_listen("captura-abrir", () => reset());
    window.addEventListener("focus", reload);
    return () => {
      stop();
      window.removeEventListener("focus", reload);
    };
  }, [reset, reload]);

  const read = useMemo(() => capture_line_read(line, lists.companies), [line, lists.companies]);
  const picked = capture_project_pick(lists.projects, lists.captureProject);
  const request: CaptureInput = {
    kind: over.kind ?? read.kind,
    projectId: over.projectId !== undefined ? over.projectId : (picked?.id ?? null),
    companyId: over.companyId !== undefined ? over.companyId : (read.company?.id ?? null),
    date: over.date ?? read.date ?? "",
    time: over.time ?? read.time ?? "",
    title: read.title,
    tags: read.tags,
  };

  const save = async () => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    setError(null);
    try {
      setAnswer(await capture_save(request, lists.projects, lists.companies, today_text(), call));
      setSaved(true);
      setTimeout(() => {
        window_hide();
        reset();
      }, 900);
    } catch (e) {
      setError(error_text(e));
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  const keys = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      window_hide();
    } else if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void save();
    }
  };

  const choose = (change: Overrides) => setOver((o) => ({ ...o, ...change }));
  const id_of = (v: string) => (v === "" ? null : Number(v));

  return (
    <div className="flex h-screen bg-bg p-2 text-fg" onKeyDown={keys}>
      <div className="flex min-h-0 flex-1 gap-4 rounded-lg border border-line-strong bg-card p-4">
        <section className="flex min-w-0 flex-1 flex-col gap-2" data-drag-region>
          <h1 className="text-[11.5px] font-semibold tracking-[0.08em] text-muted" data-drag-region>
            CAPTURA RÁPIDA
          </h1>
          <textarea
            ref={input}
            rows={4}
            autoFocus
            aria-label="O que você quer guardar"
            placeholder="Ex.: mandar proposta pra Barbearia do Dom sexta 15h #vendas"
            className="resize-none rounded-md border border-line-strong bg-raised px-3 py-2 text-[15px] text-fg"
            value={line}
            onChange={(e) => {
              setLine(e.target.value);
              setAnswer(null);
              setError(null);
              setSaved(false);
            }}
          />
          <ul className="flex flex-wrap gap-1.5" aria-label="O que eu entendi">
            {read.chips.map((c) => (
              <li key={c} className="rounded-full bg-chip-bg px-2 py-0.5 text-[12.5px] text-chip-fg">
                {c}
              </li>
            ))}
          </ul>
          <div className="mt-auto flex items-center gap-2">
            <button
              type="button"
              disabled={saving || line.trim() === ""}
              onClick={() => void save()}
              className="inline-flex h-9 items-center gap-1.5 rounded-md bg-accent px-3 text-[13.5px] font-medium text-on-accent disabled:opacity-50"
            >
              {saved ? (
                <>
                  <Check size={15} aria-hidden /> Guardado
                </>
              ) : (
                "Guardar · Enter"
              )}
            </button>
            <button type="button" onClick={window_hide} className="h-9 rounded-md border border-line-strong px-3 text-[13px] text-muted">
              Esc
            </button>
          </div>
          {error ? (
            <p role="alert" className="text-[13px] text-error">
              {error}
            </p>
          ) : (
            answer && (
              <p role="status" className="text-[13px] text-ok">
                {answer}
              </p>
            )
          )}
        </section>
        <section aria-label="Para onde vai" className="flex w-[240px] shrink-0 flex-col gap-2 text-[12.5px] text-muted">
          <h2 className="text-[11.5px] font-semibold tracking-[0.08em]">Para onde vai</h2>
          <label className="grid gap-1">
            Tipo
            <select aria-label="Tipo" className={field} value={request.kind} onChange={(e) => choose({ kind: e.target.value as LineKind })}>
              {KINDS.map((k) => (
                <option key={k.kind} value={k.kind}>
                  {k.label}
                </option>
              ))}
            </select>
          </label>
          {request.kind === "followup" ? (
            <label className="grid gap-1">
              Cliente
              <select aria-label="Cliente" className={field} value={request.companyId ?? ""} onChange={(e) => choose({ companyId: id_of(e.target.value) })}>
                <option value="">Escolha…</option>
                {lists.companies.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </label>
          ) : (
            <label className="grid gap-1">
              Projeto
              <select aria-label="Projeto" className={field} value={request.projectId ?? ""} onChange={(e) => choose({ projectId: id_of(e.target.value) })}>
                <option value="">Escolha…</option>
                {lists.projects
                  .filter((p) => !p.archived)
                  .map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
              </select>
            </label>
          )}
          <fieldset className="grid gap-1">
            <legend>Quando</legend>
            <div className="grid grid-cols-[minmax(0,1fr)_104px] gap-1.5">
              <input type="date" aria-label="Data" className={`${field} min-w-0`} value={request.date} onChange={(e) => choose({ date: e.target.value })} />
              <input type="time" aria-label="Hora" className={`${field} min-w-0`} value={request.time} onChange={(e) => choose({ time: e.target.value })} />
            </div>
          </fieldset>
          <p className="mt-auto text-[12px] leading-snug">Entendo data, hora, #etiqueta e o nome do cliente. Sem nada disso, vai para a caixa de entrada.</p>
        </section>
      </div>
    </div>
  );
}
