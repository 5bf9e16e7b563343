import {
  type Announcements,
  DndContext,
  type DragEndEvent,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { ChevronDown, ChevronUp, GripVertical, Plus, RotateCcw, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { Button } from "../kit/Button";
import { module_icon } from "../modules/catalogue";
import { model_find, model_menu } from "../models/models";
import { usePageStore } from "../store/page_store";
import {
  MENU_MODULES,
  type MenuConfig,
  item_reorder,
  item_to_section,
  menu_default,
  menu_label,
  menu_normalise,
  menu_save,
  menu_with_hidden,
  name_field_leave,
  section_add,
  section_move,
  section_remove,
  section_rename,
} from "./menu";

const BY_PATH = new Map(MENU_MODULES.map((m) => [m.path, m]));
const label_of = (id: unknown) => BY_PATH.get(String(id))?.label ?? String(id);

const save = (config: MenuConfig) => void menu_save(config).catch(() => {});

const announcements: Announcements = {
  onDragStart: ({ active }) => `${label_of(active.id)} pego para mudar de lugar.`,
  onDragOver: ({ active, over }) => (over ? `${label_of(active.id)} sobre ${label_of(over.id)}.` : undefined),
  onDragEnd: ({ active, over }) => (over ? `${label_of(active.id)} solto no lugar de ${label_of(over.id)}.` : `${label_of(active.id)} solto.`),
  onDragCancel: ({ active }) => `Mudança de ${label_of(active.id)} cancelada.`,
};

const instructions = {
  draggable: "Para mudar a ordem, aperte espaço ou Enter, mova com as setas e aperte espaço ou Enter de novo. Esc cancela.",
};

/** "Menu do seu jeito": the whole menu, section by section, saved at every change. */
export function MenuEditor() {
  const store = usePageStore();
  const config = useMemo(() => menu_normalise(store.settings["ui.menu"]), [store.settings]);
  const model = model_find(store.settings["ui.segment"]);
  const total = config.sections.reduce((n, s) => n + s.items.length, 0);

  return (
    <div className="mx-auto w-full max-w-[1180px] px-12 py-10">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <p className="font-mono text-[11px] tracking-[0.18em] text-muted">CONFIGURAÇÕES · SEU NEGÓCIO</p>
          <h1 className="mt-2 font-serif text-[30px] leading-tight">Menu do seu jeito</h1>
          <p className="mt-2 max-w-[640px] text-[14.5px] text-muted">
            Ligue só o que você usa, troque os nomes e a ordem. Tudo é salvo na hora e o menu ao lado já mostra o resultado.
          </p>
        </div>
        <div className="flex flex-wrap gap-2">
          {model && (
            <Button icon={RotateCcw} onClick={() => save(model_menu(model))}>
              Voltar ao modelo {model.name}
            </Button>
          )}
          <Button onClick={() => save(menu_default())}>Mostrar todos os módulos</Button>
        </div>
      </div>

      <div className="mt-8 flex flex-col gap-6 xl:flex-row xl:items-start">
        <div className="flex min-w-0 flex-1 flex-col gap-4">
          {config.sections.map((_, i) => (
            <SectionCard key={i} config={config} index={i} />
          ))}
          <button
            type="button"
            onClick={() => save(section_add(config))}
            className="flex h-12 w-full items-center justify-center gap-2 rounded-xl border border-dashed border-line-strong text-[14px] text-muted hover:bg-raised hover:text-fg"
          >
            <Plus size={16} aria-hidden />
            Nova seção
          </button>
        </div>

        <aside aria-label="Ajuda do menu" className="flex w-full shrink-0 flex-col gap-3 xl:sticky xl:top-6 xl:w-[300px]">
          <div className="rounded-xl border border-line bg-card p-4">
            <h2 className="text-[14.5px] font-semibold">O que acontece ao desligar</h2>
            <ul className="mt-2 flex list-disc flex-col gap-1.5 pl-4 text-[13px] leading-snug text-muted">
              <li>O módulo sai do menu e vai para Mais módulos. Nada é apagado.</li>
              <li>Os widgets dele saem da lista do Início, e o atalho dele some da tela inicial.</li>
              <li>A busca ({total} módulos) continua achando, e ligar de novo é um clique.</li>
            </ul>
          </div>
          <p className="rounded-xl bg-accent-soft p-4 text-[13px] leading-snug">
            <strong>Dica:</strong> clique com o botão direito em qualquer item do menu para esconder ou renomear sem vir até aqui.
          </p>
          <div className="rounded-xl border border-line bg-card p-4">
            <h2 className="text-[14.5px] font-semibold">Seu modelo</h2>
            <p className="mt-1.5 text-[13px] text-muted">
              {model ? `Montado para ${model.short}.` : "Nenhum modelo: todos os módulos disponíveis."}
            </p>
            <Link to="/" className="mt-2 inline-block text-[13px] text-link hover:underline">
              Editar o painel do Início →
            </Link>
          </div>
        </aside>
      </div>
    </div>
  );
}

function SectionCard({ config, index }: { config: MenuConfig; index: number }) {
  const section = config.sections[index];
  const hidden = new Set(config.hidden);
  const visible = section.items.filter((p) => !hidden.has(p)).length;
  const last = config.sections.length - 1;
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const dropped = (e: DragEndEvent) => {
    if (e.over && e.active.id !== e.over.id) save(item_reorder(config, String(e.active.id), String(e.over.id)));
  };
  const icon_button = "flex size-8 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg disabled:opacity-35 disabled:hover:bg-transparent";

  return (
    <section className="rounded-xl border border-line bg-card" aria-label={section.label === "" ? "Sem título (topo)" : section.label}>
      <div className="flex items-center gap-3 border-b border-line px-4 py-2.5">
        <span className="font-mono text-[10.5px] tracking-[0.16em] text-faint">SEÇÃO</span>
        <SectionLabel key={`${index}:${section.label}`} label={section.label} onSave={(l) => save(section_rename(config, index, l))} />
        <span className="shrink-0 text-[12.5px] text-faint">
          {visible} de {section.items.length} no menu
        </span>
        <div className="flex shrink-0 items-center">
          <button type="button" aria-label="Subir a seção" title="Subir a seção" disabled={index === 0} className={icon_button} onClick={() => save(section_move(config, index, -1))}>
            <ChevronUp size={16} aria-hidden />
          </button>
          <button
            type="button"
            aria-label="Descer a seção"
            title="Descer a seção"
            disabled={index === last}
            className={icon_button}
            onClick={() => save(section_move(config, index, 1))}
          >
            <ChevronDown size={16} aria-hidden />
          </button>
          {section.items.length === 0 && (
            <button
              type="button"
              aria-label="Apagar a seção vazia"
              title="Apagar a seção vazia"
              className={icon_button}
              onClick={() => save(section_remove(config, index))}
            >
              <Trash2 size={15} aria-hidden />
            </button>
          )}
        </div>
      </div>
      {section.items.length === 0 ? (
        <p className="px-4 py-5 text-[13px] text-faint">Seção vazia. Mova módulos para cá pela caixa de seção de cada um.</p>
      ) : (
        <DndContext
          sensors={sensors}
          collisionDetection={closestCenter}
          onDragEnd={dropped}
          accessibility={{ announcements, screenReaderInstructions: instructions }}
        >
          <SortableContext items={section.items} strategy={verticalListSortingStrategy}>
            <ul className="flex flex-col p-1.5">
              {section.items.map((p) => (
                <ModuleRow key={p} config={config} path={p} sectionIndex={index} />
              ))}
            </ul>
          </SortableContext>
        </DndContext>
      )}
    </section>
  );
}

function SectionLabel({ label, onSave }: { label: string; onSave: (label: string) => void }) {
  const [text, setText] = useState(label);
  return (
    <input
      value={text}
      maxLength={30}
      placeholder="Sem título (topo do menu)"
      aria-label="Nome da seção"
      onChange={(e) => setText(e.target.value)}
      onBlur={() => text !== label && onSave(text.trim())}
      onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
      className="h-8 min-w-0 flex-1 rounded-md bg-transparent px-1.5 font-serif text-[16px] placeholder:text-faint hover:bg-raised focus:bg-raised"
    />
  );
}

function ModuleRow({ config, path, sectionIndex }: { config: MenuConfig; path: string; sectionIndex: number }) {
  const mod = BY_PATH.get(path)!;
  const Icon = module_icon(mod);
  const shown = menu_label(config, mod);
  const [field, setField] = useState(shown);
  const [lastShown, setLastShown] = useState(shown);
  if (lastShown !== shown) {
    setLastShown(shown);
    setField(shown);
  }
  const isHidden = config.hidden.includes(path);
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id: path });
  const leave = () => {
    const r = name_field_leave(config, path, field);
    setField(r.field);
    if (r.save) save(r.save);
  };
  const renamed = field.trim() !== "" && field.trim() !== mod.label;

  return (
    <li
      ref={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      className={`flex items-center gap-3 rounded-lg px-2 py-1.5 ${isHidden ? "opacity-60" : ""} ${
        isDragging ? "relative z-10 bg-raised shadow-lg" : ""
      }`}
    >
      <button
        type="button"
        ref={setActivatorNodeRef}
        {...attributes}
        {...listeners}
        aria-label={`Mudar a ordem de ${mod.label}`}
        className="flex size-7 shrink-0 touch-none items-center justify-center rounded-md text-faint hover:bg-raised hover:text-fg"
      >
        <GripVertical size={16} aria-hidden />
      </button>
      <Icon size={17} className="shrink-0 text-accent dark:text-link" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col">
        <input
          value={field}
          maxLength={40}
          aria-label={`Nome de ${mod.label} no menu`}
          onChange={(e) => setField(e.target.value)}
          onBlur={leave}
          onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
          className="h-7 w-full max-w-[320px] rounded-md bg-transparent px-1.5 text-[14px] font-medium hover:bg-raised focus:bg-raised"
        />
        <p className="truncate px-1.5 text-[12.5px] text-muted" title={mod.summary}>
          {renamed ? `${mod.label} · ${mod.summary}` : mod.summary}
        </p>
      </div>
      {config.sections.length > 1 && (
        <select
          aria-label={`Seção de ${mod.label}`}
          value={sectionIndex}
          onChange={(e) => save(item_to_section(config, path, Number(e.target.value)))}
          className="h-8 max-w-[180px] shrink-0 rounded-md border border-line-strong bg-panel px-2 text-[13px]"
        >
          {config.sections.map((s, i) => (
            <option key={i} value={i}>
              {s.label === "" ? "Sem título (topo)" : s.label}
            </option>
          ))}
        </select>
      )}
      <Switch
        label={`Mostrar ${mod.label} no menu`}
        on={!isHidden}
        disabled={path === "/"}
        onChange={(on) => save(menu_with_hidden(config, path, !on))}
      />
    </li>
  );
}

function Switch({ label, on, disabled, onChange }: { label: string; on: boolean; disabled: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => onChange(!on)}
      className={`relative h-6 w-10 shrink-0 rounded-full transition-colors disabled:opacity-40 ${on ? "bg-accent" : "bg-line-strong"}`}
    >
      <span
        className={`absolute top-[3px] size-[18px] rounded-full transition-[left] ${on ? "left-[19px] bg-on-accent" : "left-[3px] bg-card"}`}
        aria-hidden
      />
    </button>
  );
}
