import { Check, Download } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { shell_listen } from "../bridge/shell";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import {
  type AiStatus,
  MODEL_CATALOGUE,
  type PullProgress,
  bar_width,
  memory_of,
  pull_error,
  pull_progress,
  row_fits,
  row_installed,
  row_offered,
  row_size_text,
} from "./ai_logic";

/** The local models to download, judged by this computer's memory, one download at a time. */
export function LocalModelList({ status, refresh }: { status: AiStatus | null; refresh: () => Promise<void> }) {
  const [memory, setMemory] = useState(0);
  const [progress, setProgress] = useState<PullProgress | null>(null);
  const [error, setError] = useState("");
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    command_call("ai_ram").then(
      (m) => live.current && setMemory(memory_of(m)),
      () => live.current && setMemory(0),
    );
    const stop = shell_listen("ai-pull", (payload) => {
      const p = pull_progress(payload);
      if (p && live.current) setProgress(p);
    });
    return () => {
      live.current = false;
      stop();
    };
  }, []);

  const pull = async (id: string) => {
    setError("");
    setProgress({ model: id, pct: 0, detail: "começando" });
    try {
      await command_call("ai_pull", { model: id });
      if (live.current) await refresh();
    } catch (e) {
      if (live.current) setError(pull_error(id, error_text(e)));
    } finally {
      if (live.current) setProgress(null);
    }
  };

  const on = status?.ollama === true;
  const rows = MODEL_CATALOGUE.filter((r) => row_offered(r, memory));

  return (
    <div className="flex flex-col gap-2 text-[13.5px]">
      <p className="font-medium">
        Modelos para baixar
        {memory > 0 && <span className="font-normal text-muted"> · este computador tem {memory} GB de memória</span>}
      </p>
      {!on && (
        <p className="text-[13px] text-muted">
          O servidor de IA local (Ollama) não está rodando. Abra o Ollama ou instale-o pela página de download do Ollama
          (ollama.com/download).
        </p>
      )}
      <ul aria-label="Modelos para baixar" className="divide-y divide-line rounded-md border border-line">
        {rows.map((r) => {
          const installed = row_installed(r, status);
          const mine = progress?.model === r.id;
          return (
            <li key={r.id} aria-label={r.name} className="flex items-center gap-3 px-[14px] py-[10px]">
              <div className="min-w-0 flex-1">
                <p>
                  <span className="font-semibold">{r.name}</span>{" "}
                  <span className="font-mono text-[11.5px] text-muted">{row_size_text(r)}</span>
                </p>
                <p className="text-[12.5px] text-muted">
                  {r.use}
                  {!row_fits(r, memory) && <span className="text-error"> Pede {r.ramGb} GB de memória.</span>}
                </p>
                <p className="text-[11.5px] text-faint">
                  {r.vendor} · {r.license}
                </p>
                {mine && progress && (
                  <div className="mt-1.5 flex items-center gap-2">
                    <div
                      role="progressbar"
                      aria-label={`Baixando ${r.id}`}
                      aria-valuenow={progress.pct}
                      aria-valuemin={0}
                      aria-valuemax={100}
                      className="h-1.5 flex-1 overflow-hidden rounded-full bg-raised"
                    >
                      <div
                        className="h-full rounded-full bg-accent transition-[width] duration-300"
                        style={{ width: `${bar_width(progress.pct)}%` }}
                      />
                    </div>
                    <span className="shrink-0 font-mono text-[11px] text-muted">{progress.detail}</span>
                  </div>
                )}
              </div>
              {installed ? (
                <Badge tone="ok">
                  <Check size={12} strokeWidth={2.2} aria-hidden className="-mt-0.5 inline" /> instalado
                </Badge>
              ) : (
                <Button variant="ghost" icon={Download} onClick={() => void pull(r.id)} disabled={!on || progress !== null}>
                  {mine ? "Baixando…" : "Baixar"}
                </Button>
              )}
            </li>
          );
        })}
      </ul>
      {error !== "" && (
        <p role="alert" className="text-[13px] text-error">
          {error}
        </p>
      )}
      <p className="text-[12px] text-faint">
        Nomes e tamanhos do catálogo do Ollama ({MODEL_CATALOGUE.length} modelos; os maiores só aparecem com 16 GB ou mais).
      </p>
    </div>
  );
}
