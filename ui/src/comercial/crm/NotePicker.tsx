import { ExternalLink, Unlink } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { error_text } from "../../bridge/command";
import { icon_button, input_class } from "../../kit/forms";
import { brain_search } from "./api";

/** A note of the notes folder linked by path; without one, a search whose hits link a note. */
export function NotePicker({ path, onChange }: { path: string | null; onChange: (path: string | null) => void }) {
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<Array<{ path: string; title: string }>>([]);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const q = query.trim();
    if (q === "") {
      setHits([]);
      setError(null);
      return;
    }
    let current = true;
    const timer = window.setTimeout(() => {
      brain_search(q).then(
        (found) => current && (setHits(Array.isArray(found) ? found : []), setError(null)),
        (e) => current && (setHits([]), setError(error_text(e))),
      );
    }, 150);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [query]);

  if (path)
    return (
      <div className="flex items-center gap-2 rounded-md border border-line bg-raised/60 px-3 py-1.5">
        <span className="min-w-0 flex-1 truncate font-mono text-[12.5px]" title={path}>
          {path}
        </span>
        <button
          type="button"
          className="inline-flex items-center gap-1 rounded-sm px-2 py-1 text-[13px] text-link hover:bg-hover"
          onClick={() => navigate(`/cerebro?nota=${encodeURIComponent(path)}`)}
        >
          <ExternalLink size={13} aria-hidden />
          Abrir
        </button>
        <button type="button" className={icon_button} title="Desligar a nota" aria-label="Desligar a nota" onClick={() => onChange(null)}>
          <Unlink size={14} aria-hidden />
        </button>
      </div>
    );
  return (
    <div className="relative">
      <input
        className={input_class}
        aria-label="Ligar a uma nota do Conhecimento (buscar)"
        placeholder="Ligar a uma nota do Conhecimento (buscar)"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {error && <p className="mt-1 text-[12.5px] text-error">{error}</p>}
      {hits.length > 0 && (
        <ul className="mt-1 flex flex-col rounded-md border border-line bg-card" aria-label="Notas encontradas">
          {hits.map((h) => (
            <li key={h.path}>
              <button
                type="button"
                className="flex w-full flex-col px-3 py-1.5 text-left hover:bg-raised"
                onClick={() => {
                  onChange(h.path);
                  setQuery("");
                }}
              >
                <span className="text-[13.5px]">{h.title || h.path}</span>
                <span className="truncate font-mono text-[11.5px] text-faint">{h.path}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
