// The gallery of the business models screen: the cards of one tab, the buttons of "Meus modelos"
// and the strip that turns a project into a model.
import { FileUp, Pencil, Plus, Save, Trash2, Upload } from "lucide-react";
import { type RefObject, useState } from "react";
import { Button } from "../../kit/Button";
import { field_base } from "../../kit/forms";
import { card_chips, card_line, usage_line } from "./logic";
import type { Card, ModelStat, ProjectRef } from "./types";

export const EMPTY_TEXT =
  "Nenhum modelo seu ainda. Duplique um pacote pronto, crie do zero, importe um arquivo ou salve um projeto como modelo (abaixo).";

function ModelCard({
  card,
  stat,
  selected,
  onSelect,
  onEdit,
  onExport,
  onDelete,
}: {
  card: Card;
  stat: ModelStat | null;
  selected: boolean;
  onSelect: () => void;
  onEdit: () => void;
  onExport: () => void;
  onDelete: () => void;
}) {
  const p = card.pkg;
  return (
    <li
      aria-label={card.name}
      aria-current={selected ? "true" : undefined}
      className={`flex flex-col rounded-[12px] border bg-card transition-colors ${selected ? "border-accent ring-2 ring-accent/40" : "border-line hover:border-line-strong"}`}
    >
      <button type="button" onClick={onSelect} className="flex flex-col gap-1.5 p-4 text-left">
        <span className="font-mono text-[11px] tracking-[0.08em] text-muted uppercase">{card_line(card)}</span>
        <span className="font-serif text-[19px] leading-snug">{card.name}</span>
        {typeof p.about === "string" && p.about !== "" && <span className="text-[13.5px] text-muted">{p.about}</span>}
        <span className="mt-1 flex flex-wrap gap-1.5">
          {card_chips(p).map((chip) => (
            <span key={chip} className="rounded-full border border-line bg-raised px-2.5 py-0.5 text-[12px] text-fg">
              {chip}
            </span>
          ))}
        </span>
        {stat && <span className="text-[12.5px] text-ok">{usage_line(stat)}</span>}
      </button>
      {card.userId !== null && (
        <div className="flex gap-1 border-t border-line px-2 py-1.5">
          <Button variant="ghost" icon={Pencil} onClick={onEdit}>
            Editar
          </Button>
          <Button variant="ghost" icon={Upload} onClick={onExport}>
            Exportar
          </Button>
          <Button variant="ghost" icon={Trash2} onClick={onDelete}>
            Apagar
          </Button>
        </div>
      )}
    </li>
  );
}

export function Gallery({
  tab,
  cards,
  stats,
  selected,
  projects,
  fileInput,
  onSelect,
  onEdit,
  onExport,
  onDelete,
  onZero,
  onImport,
  onFromProject,
}: {
  tab: string;
  cards: Card[];
  stats: (key: string) => ModelStat | null;
  selected: string | null;
  projects: ProjectRef[];
  fileInput: RefObject<HTMLInputElement | null>;
  onSelect: (key: string) => void;
  onEdit: (card: Card) => void;
  onExport: (card: Card) => void;
  onDelete: (card: Card) => void;
  onZero: () => void;
  onImport: (file: File) => void;
  onFromProject: (id: number) => void;
}) {
  const [project, setProject] = useState("");
  const chosen = projects.some((p) => String(p.id) === project) ? project : "";
  return (
    <div className="flex min-w-0 flex-col gap-4">
      {tab === "meus" && (
        <div className="flex flex-wrap gap-2">
          <Button icon={Plus} onClick={onZero}>
            Criar do zero
          </Button>
          <Button icon={FileUp} onClick={() => fileInput.current?.click()}>
            Importar arquivo .modelo
          </Button>
          <input
            ref={fileInput}
            type="file"
            accept=".modelo,.json,application/json"
            aria-label="Arquivo .modelo"
            className="hidden"
            onChange={(e) => {
              const f = e.target.files?.[0];
              if (f) onImport(f);
            }}
          />
        </div>
      )}
      {cards.length === 0 ? (
        <p className="rounded-[12px] border border-dashed border-line-strong px-5 py-8 text-center text-[14px] text-muted">{EMPTY_TEXT}</p>
      ) : (
        <ul aria-label="Modelos" className="grid grid-cols-1 gap-3 xl:grid-cols-2">
          {cards.map((c) => (
            <ModelCard
              key={c.key}
              card={c}
              stat={stats(c.key)}
              selected={c.key === selected}
              onSelect={() => onSelect(c.key)}
              onEdit={() => onEdit(c)}
              onExport={() => onExport(c)}
              onDelete={() => onDelete(c)}
            />
          ))}
        </ul>
      )}
      <section aria-label="Salvar um projeto como modelo" className="flex flex-wrap items-center gap-3 rounded-[12px] border border-line bg-raised px-4 py-3">
        <p className="min-w-[min(240px,100%)] flex-1 text-[13.5px] text-muted">Tem um projeto que deu certo? Guarde como modelo, com as horas que você de fato gastou.</p>
        <select aria-label="Projeto" value={chosen} onChange={(e) => setProject(e.target.value)} className={`${field_base} h-10 w-60 max-w-full`}>
          <option value="">{projects.length === 0 ? "Nenhum projeto neste espaço" : "Escolha o projeto…"}</option>
          {projects.map((p) => (
            <option key={p.id} value={String(p.id)}>
              {p.name}
            </option>
          ))}
        </select>
        <Button icon={Save} disabled={chosen === ""} onClick={() => onFromProject(Number(chosen))}>
          Salvar como modelo
        </Button>
      </section>
    </div>
  );
}
