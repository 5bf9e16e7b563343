// The five-step wizard that fills the ideal-customer profile, with its side panel.
import { Check, NotebookPen, Plus, X } from "lucide-react";
import { type ReactNode, useState } from "react";
import { Button } from "../kit/Button";
import { today_text } from "../kit/format";
import { Field, area_class, input_class } from "../kit/forms";
import { notes_index_run } from "../store/page_store";
import { prospect_icp_note, prospect_profile_save } from "./api";
import {
  WIZARD_DONE,
  WIZARD_LAST,
  approach_cadence,
  approach_channel,
  approach_text,
  chip_add,
  icp_where,
  signal_value_text,
  source_toggle,
  weight_line,
  wizard_next_label,
  wizard_open_step,
  wizard_step_done,
  wizard_step_saved,
} from "./scoring";
import { CHANNELS, type Profile, SIGNALS, SOURCES, type SignalCfg, type SourceId, WIZARD_STEPS } from "./records";
import { type Act, ApifyKey, ScraperState } from "./Sources";
import type { GmapsStatus } from "./records";

function Switch({ on, label, onChange }: { on: boolean; label: string; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={() => onChange(!on)}
      className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${on ? "bg-accent" : "bg-line-strong"}`}
    >
      <span className={`absolute top-0.5 size-4 rounded-full bg-white transition-all ${on ? "left-[18px]" : "left-0.5"}`} />
    </button>
  );
}

function Chips({ label, placeholder, items, onChange }: { label: string; placeholder: string; items: string[]; onChange: (items: string[]) => void }) {
  const [entry, setEntry] = useState("");
  const add = () => {
    onChange(chip_add(items, entry));
    setEntry("");
  };
  return (
    <div className="flex flex-col gap-2" data-chips={label}>
      <span className="text-[13px] font-medium text-muted">{label}</span>
      <div className="flex flex-wrap gap-1.5">
        {items.map((item) => (
          <span key={item} data-chip="" className="inline-flex items-center gap-1 rounded-full border border-line bg-raised py-1 pr-1 pl-3 text-[13.5px]">
            {item}
            <button
              type="button"
              aria-label={`Tirar ${item}`}
              title="Tirar"
              onClick={() => onChange(items.filter((x) => x !== item))}
              className="flex size-5 items-center justify-center rounded-full text-muted hover:bg-hover hover:text-fg"
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
      </div>
      <div className="flex gap-2">
        <input
          aria-label={`Novo item de ${label}`}
          className={input_class}
          placeholder={placeholder}
          value={entry}
          onChange={(e) => setEntry(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
        />
        <Button icon={Plus} ariaLabel={`Adicionar em ${label}`} title="Adicionar" onClick={add} />
      </div>
    </div>
  );
}

function SignalRows({ signals, onChange }: { signals: SignalCfg[]; onChange: (signals: SignalCfg[]) => void }) {
  const edit = (id: string, change: Partial<SignalCfg>) => onChange(signals.map((s) => (s.id === id ? { ...s, ...change } : s)));
  return (
    <div className="flex flex-col gap-1">
      {SIGNALS.map((row) => {
        const s = signals.find((x) => x.id === row.id) ?? { id: row.id, on: false, weight: 0, value: "" };
        return (
          <div key={row.id} data-signal={row.id} className="grid grid-cols-[auto_minmax(0,1fr)_130px_96px_28px] items-center gap-3 border-b border-line py-2.5">
            <Switch on={s.on} label={row.name} onChange={(on) => edit(row.id, { on })} />
            <span className="flex min-w-0 flex-col">
              <span className="text-[14px] font-medium">{row.name}</span>
              {row.kind === "none" && <span className="text-[12.5px] text-faint">{row.hint}</span>}
            </span>
            {row.kind === "none" ? (
              <span />
            ) : (
              <input
                aria-label={`Valor de ${row.name}`}
                title={row.hint}
                className={`${input_class} h-8`}
                placeholder={row.kind === "list" ? "Centro, Jd. Ipiranga" : row.unit}
                disabled={!s.on}
                value={signal_value_text(row.kind, s.value)}
                onChange={(e) => edit(row.id, { value: e.target.value })}
              />
            )}
            <input
              type="range"
              min={0}
              max={40}
              step={5}
              aria-label={`Peso de ${row.name}`}
              disabled={!s.on}
              value={s.weight}
              onChange={(e) => edit(row.id, { weight: Number(e.target.value) })}
              className="accent-[var(--t-accent)]"
            />
            <span className="text-right font-mono text-[13px]">{s.on ? s.weight : "—"}</span>
          </div>
        );
      })}
      <p className="pt-2 text-[13.5px] text-muted" data-weight-line="">
        {weight_line(signals)}
      </p>
    </div>
  );
}

function StepBody({
  step,
  draft,
  edit,
  gmaps,
  hasKey,
  act,
}: {
  step: number;
  draft: Profile;
  edit: (change: Partial<Profile>) => void;
  gmaps: GmapsStatus | null;
  hasKey: boolean;
  act: Act;
}) {
  const approach = draft.approach && typeof draft.approach === "object" ? draft.approach : {};
  const set_approach = (change: Record<string, unknown>) => edit({ approach: { ...approach, ...change } });
  switch (step) {
    case 1:
      return (
        <Field label="O que você vende e para quem">
          <textarea
            className={area_class}
            rows={5}
            placeholder="Ex.: site e agendamento on-line para academias de bairro que ainda marcam aula pelo WhatsApp."
            value={draft.offer}
            onChange={(e) => edit({ offer: e.target.value })}
          />
        </Field>
      );
    case 2:
      return (
        <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
          <Chips label="Segmentos" placeholder="academias" items={draft.segments} onChange={(segments) => edit({ segments })} />
          <Chips label="Cidades" placeholder="Americana, SP" items={draft.cities} onChange={(cities) => edit({ cities })} />
        </div>
      );
    case 3:
      return <SignalRows signals={draft.signals} onChange={(signals) => edit({ signals })} />;
    case 4:
      return (
        <div className="flex flex-col gap-1">
          {SOURCES.map((src) => {
            const on = draft.sources.includes(src.id);
            return (
              <div key={src.id} data-source={src.id} className="flex flex-col gap-3 border-b border-line py-3">
                <div className="flex items-center gap-3">
                  <Switch on={on} label={src.name} onChange={(v) => edit({ sources: source_toggle(draft.sources, src.id as SourceId, v) })} />
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="text-[14px] font-medium">{src.name}</span>
                    <span className="text-[12.5px] text-faint">{src.hint}</span>
                  </span>
                  {on && src.id === "gmaps" && <ScraperState gmaps={gmaps} act={act} />}
                </div>
                {on && src.id === "gmaps" && (
                  <p className="rounded-lg bg-raised px-4 py-3 text-[13px] leading-relaxed text-muted" data-gmaps-note="">
                    O Google Maps Scraper roda no seu computador, sem janela. Coletar dados do Google Maps vai contra os termos de
                    uso do Google: use com moderação e por sua conta. O app faz uma busca por vez, com 2 minutos entre uma e outra,
                    e cada lead guarda a base legal (legítimo interesse) e pode ser apagado quando pedirem.
                  </p>
                )}
                {on && src.id === "apify" && <ApifyKey hasKey={hasKey} act={act} />}
              </div>
            );
          })}
        </div>
      );
    default:
      return (
        <div className="flex flex-col gap-4">
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
            <Field label="Canal">
              <select className={input_class} value={approach_channel(approach)} onChange={(e) => set_approach({ channel: e.target.value })}>
                {CHANNELS.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Follow-up a cada (dias)">
              <input
                type="number"
                min={1}
                max={30}
                className={input_class}
                value={approach_cadence(approach)}
                onChange={(e) => set_approach({ cadenceDays: approach_cadence({ cadenceDays: Number(e.target.value) }) })}
              />
            </Field>
          </div>
          <Field label={"Primeira mensagem (use {empresa} e {cidade})"}>
            <textarea
              className={area_class}
              rows={4}
              value={approach_text(approach, "message")}
              placeholder="Oi! Vi a {empresa} aqui em {cidade} e queria mostrar uma ideia rápida."
              onChange={(e) => set_approach({ message: e.target.value })}
            />
          </Field>
          <Field label="Como a IA deve personalizar (opcional)">
            <textarea
              className={area_class}
              rows={3}
              value={approach_text(approach, "aiNotes")}
              onChange={(e) => set_approach({ aiNotes: e.target.value })}
            />
          </Field>
          <p className="text-[13px] leading-relaxed text-muted">
            "Personalizar com IA" adapta o seu modelo com dados públicos da empresa. "Abrir no WhatsApp" abre a conversa com o texto
            pronto; quem envia é você.
          </p>
        </div>
      );
  }
}

function SidePanel({ draft, exists, children }: { draft: Profile; exists: boolean; children?: ReactNode }) {
  const where = icp_where(draft);
  const on = SIGNALS.map((row) => ({ row, s: draft.signals.find((x) => x.id === row.id) })).filter((x) => x.s?.on);
  return (
    <aside aria-label="Seu ICP até aqui" className="flex flex-col gap-3 self-start rounded-xl border border-line bg-card p-5 @2xl:col-start-2 @5xl:sticky @5xl:col-start-auto @5xl:top-6">
      <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Seu ICP até aqui</h3>
      <p className="text-[14px] leading-relaxed">{draft.offer.trim() || <span className="text-muted">Ainda sem descrição.</span>}</p>
      {where && (
        <p className="text-[13.5px] text-muted">
          {where.segments} · {where.cities}
        </p>
      )}
      <div className="flex flex-col gap-1">
        <span className="text-[12.5px] font-medium text-faint">Sinais ligados</span>
        <ul className="flex flex-col gap-0.5 text-[13.5px]">
          {on.map(({ row, s }) => (
            <li key={row.id} className="flex justify-between gap-3">
              <span>{row.name}</span>
              <span className="font-mono text-muted">{s?.weight}</span>
            </li>
          ))}
        </ul>
      </div>
      {exists && children}
    </aside>
  );
}

/** The wizard over `profile` (the stored one); `onFinish` closes it and shows the Lista tab. */
export function Wizard({
  profile,
  scope,
  scopeName,
  gmaps,
  hasKey,
  act,
  onFinish,
}: {
  profile: Profile;
  scope: string;
  scopeName: string;
  gmaps: GmapsStatus | null;
  hasKey: boolean;
  act: Act;
  onFinish: () => void;
}) {
  const [draft, setDraft] = useState<Profile>(profile);
  const [step, setStep] = useState(() => wizard_open_step(profile.step));
  const edit = (change: Partial<Profile>) => setDraft((d) => ({ ...d, ...change }));

  const save_to = async (next: number) => {
    const ok = await act(async () => {
      await prospect_profile_save({ ...draft, scope, step: wizard_step_saved(profile.step, next) });
      return null;
    });
    if (!ok) return;
    if (next >= WIZARD_DONE) onFinish();
    else setStep(next);
  };
  const note = () =>
    act(async () => {
      const path = await prospect_icp_note(scope, scopeName, today_text());
      void notes_index_run();
      return `ICP salvo no Conhecimento em ${path}`;
    });

  const current = WIZARD_STEPS[step - 1];
  const next_label = wizard_next_label(step);
  return (
    // The content box's width sets the columns: the ICP so far goes under the step before the step narrows.
    <div className="@container" data-wizard="">
      <div className="grid grid-cols-1 gap-6 @2xl:grid-cols-[200px_minmax(0,1fr)] @5xl:grid-cols-[200px_minmax(0,1fr)_280px]">
        <nav aria-label="Passos do ICP" className="flex flex-col gap-1">
          {WIZARD_STEPS.map((s, i) => {
            const n = i + 1;
            const done = wizard_step_done(n, profile.step, step);
            return (
              <button
                key={s.name}
                type="button"
                aria-current={n === step ? "step" : undefined}
                onClick={() => setStep(n)}
                className={`flex items-center gap-3 rounded-lg px-3 py-2 text-left transition-colors ${n === step ? "bg-accent-soft" : "hover:bg-raised"}`}
              >
                <span
                  className={`flex size-6 shrink-0 items-center justify-center rounded-full font-mono text-[12px] ${
                    done ? "bg-ok-bg text-ok" : n === step ? "bg-accent text-on-accent" : "bg-raised text-muted"
                  }`}
                >
                  {done ? <Check size={13} aria-label="feito" /> : n}
                </span>
                <span className="flex min-w-0 flex-col">
                  <span className="text-[13.5px] font-medium">{s.name}</span>
                  <span className="text-[12px] text-faint">{s.sub}</span>
                </span>
              </button>
            );
          })}
          <p className="px-3 pt-3 text-[12.5px] text-faint">Tudo editável depois, na aba "Seu ICP".</p>
        </nav>

        <section aria-label={current.name} className="flex min-w-0 flex-col gap-5 rounded-xl border border-line bg-card p-6">
          <div>
            <div className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase" data-wizard-step="">
              Passo {step} de {WIZARD_LAST}
            </div>
            <h2 className="mt-1 font-serif text-[26px] leading-tight">
              {current.name} <span className="text-muted italic">{current.sub}</span>
            </h2>
          </div>
          <StepBody step={step} draft={draft} edit={edit} gmaps={gmaps} hasKey={hasKey} act={act} />
          <div className="flex flex-wrap items-center gap-2 border-t border-line pt-4">
            {step > 1 && (
              <Button variant="ghost" onClick={() => setStep(step - 1)}>
                Voltar
              </Button>
            )}
            <span className="flex-1" />
            {profile.exists && <Button onClick={onFinish}>Fechar</Button>}
            {next_label ? (
              <Button variant="primary" onClick={() => void save_to(step + 1)}>
                {next_label}
              </Button>
            ) : (
              <Button variant="primary" onClick={() => void save_to(WIZARD_DONE)}>
                Concluir
              </Button>
            )}
          </div>
        </section>

        <SidePanel draft={draft} exists={profile.exists}>
          <button
            type="button"
            onClick={() => void note()}
            className="inline-flex items-center gap-2 self-start rounded-md border border-line-strong bg-raised px-3 py-2 text-left text-[13.5px] font-medium text-fg hover:bg-hover"
          >
            <NotebookPen size={15} strokeWidth={1.8} aria-hidden />
            Salvar como nota no Conhecimento
          </button>
        </SidePanel>
      </div>
    </div>
  );
}
