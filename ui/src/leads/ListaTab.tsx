// The Lista tab: the search form with its four sources, the Apify usage panel, the filters, the
// lead table and the detail of the chosen lead.
import { Check, X } from "lucide-react";
import { memo, useMemo, useRef, useState } from "react";
import { Button } from "../kit/Button";
import { input_class } from "../kit/forms";
import { ShowMore, useFirstScreen, useShown } from "../kit/ShowMore";
import {
  prospect_apify_search,
  prospect_campaign_ensure,
  prospect_campaigns,
  prospect_gmaps_download,
  prospect_gmaps_search,
  prospect_import,
  prospect_lead_update,
  prospect_leads_brief,
} from "./api";
import { LeadDetail, enrich_action } from "./LeadDetail";
import { LeadForm } from "./LeadForm";
import {
  STATUS_BUTTONS,
  type StatusFilter,
  campaign_name,
  chosen_lead,
  added_lead,
  import_message,
  list_view,
  manual_saved_text,
  main_button,
  rating_text,
  search_progress,
  usage_bar,
  usage_line,
  usage_tooltip,
} from "./lista";
import { grid_cell, score_class } from "./scoring";
import type { ApifyUsage, GmapsStatus, LeadBrief, LeadFull, Profile, ProspectCampaign, SearchForm, SourceId } from "./records";
import { type Act, DOWNLOAD_PROGRESS } from "./Sources";
import { MISSING_NAME_TEXT, NOT_TEXT_SHEET, leadRowsFromSpreadsheet, readSpreadsheetFile, sheetLabel } from "./spreadsheet";
import { LeadOpening, useWholeLead } from "./whole_lead";

export type UsageState = { usage: ApifyUsage | null; error: string | null } | null;

const PRICING = "https://apify.com/compass/crawler-google-places/pricing";
const CLASS_TONE: Record<string, string> = { A: "bg-accent text-on-accent", B: "bg-accent-soft text-accent-strong dark:text-link", C: "bg-chip-bg text-chip-fg" };
const BAR_TONE = { danger: "bg-error", warn: "bg-amber-fg", ok: "bg-accent" };

// Rows drawn at first and at each "Mostrar mais".
const ROWS_STEP = 100;
// No row is shorter than this: the first drawing holds as many as the window's height shows.
const ROW_MIN_PX = 44;

export const DUPLICATE_TEXT = "Esse lead já estava na lista (mesmo telefone ou mesmo nome na cidade).";

export function ClassBadge({ score }: { score: number }) {
  const c = score_class(score);
  return <span className={`inline-flex size-6 items-center justify-center rounded-md font-mono text-[12px] font-semibold ${CLASS_TONE[c]}`}>{c}</span>;
}

function UsagePanel({ state, onOpen }: { state: UsageState; onOpen: (url: string) => void }) {
  if (!state) return <p className="text-[13px] text-muted" data-usage="">Consultando o uso do mês no Apify…</p>;
  if (state.error !== null || !state.usage)
    return (
      <p className="text-[13px] text-error" data-usage="">
        Não deu para consultar o uso do Apify: {state.error}
      </p>
    );
  const u = state.usage;
  const bar = usage_bar(u);
  return (
    <div className="flex flex-col gap-1.5 rounded-lg border border-line bg-raised p-3 text-[13px]" data-usage="">
      <p className="font-medium" data-usage-line="">
        {usage_line(u)}
      </p>
      <div className="h-1.5 overflow-hidden rounded-full bg-line">
        <div className={`h-full ${BAR_TONE[bar.tone]}`} style={{ width: `${bar.share}%` }} />
      </div>
      <p className="text-muted">
        cada busca traz até 40 empresas (uns US$ 0,16 no plano Free) ·{" "}
        <button type="button" className="text-link underline" onClick={() => onOpen(PRICING)}>
          preços
        </button>
      </p>
      {u.blocked && <p className="text-error">{u.blocked}</p>}
    </div>
  );
}

/**
 * The drawn rows of the table. Drawing them is most of the tab's work in the window's interpreter,
 * so they are drawn again only for other rows or another chosen lead, not when the rest changes
 * (the chosen lead's whole record coming in, the form typed in, an action running).
 */
const LeadRows = memo(function LeadRows({ leads, chosen, onSelect }: { leads: readonly LeadBrief[]; chosen: number | null; onSelect: (id: number) => void }) {
  return (
    <>
      {leads.map((l) => (
        <tr
          key={l.id}
          data-lead={l.id}
          aria-selected={chosen === l.id}
          className={`cursor-pointer border-t border-line ${chosen === l.id ? "bg-raised" : "hover:bg-hover"} ${l.dupOf !== null ? "opacity-55" : ""}`}
          onClick={() => onSelect(l.id)}
        >
          <td className="px-2 py-2">
            <span className="font-medium">{l.name}</span>
            <span className="block text-[12px] text-faint">{l.dupOf !== null ? "parece repetido" : l.status === "crm" ? "no CRM" : l.category || l.source}</span>
          </td>
          <td className="px-2 py-2">{l.district || "—"}</td>
          <td className="px-2 py-2">{l.site ? <Check size={15} aria-label="sim" /> : <X size={15} aria-label="não" className="text-faint" />}</td>
          <td className="px-2 py-2 font-mono text-[12.5px]">{rating_text(l.rating, l.reviews)}</td>
          <td className="px-2 py-2">{l.instagram ? <Check size={15} aria-label="sim" /> : <X size={15} aria-label="não" className="text-faint" />}</td>
          <td className="px-2 py-2">
            <span className="flex items-center gap-2">
              <ClassBadge score={l.score} />
              <span className="w-7 font-mono">{l.score}</span>
              <span className="h-1.5 w-16 overflow-hidden rounded-full bg-line">
                <span className="block h-full bg-accent" style={{ width: `${l.score}%` }} />
              </span>
            </span>
          </td>
        </tr>
      ))}
    </>
  );
});

export interface ListaProps {
  scope: string;
  profile: Profile;
  form: SearchForm;
  onForm: (f: SearchForm) => void;
  leads: LeadBrief[];
  campaigns: ProspectCampaign[];
  gmaps: GmapsStatus | null;
  hasKey: boolean;
  usage: UsageState;
  usageRead: () => void;
  campaignFilter: number | null;
  onCampaign: (id: number | null) => void;
  statusFilter: StatusFilter;
  onStatus: (s: StatusFilter) => void;
  selected: number | null;
  onSelect: (id: number | null) => void;
  busy: boolean;
  act: Act;
  onError: (text: string) => void;
  onOpen: (url: string) => void;
}

export function ListaTab(p: ListaProps) {
  const { scope, form, leads, campaigns, gmaps, busy, act } = p;
  const file = useRef<HTMLInputElement>(null);
  const [editing, setEditing] = useState<{ lead: LeadFull | null } | null>(null);
  const sources: Array<{ id: SourceId; label: string }> = [
    { id: "gmaps", label: "Google Maps" },
    ...(p.hasKey ? [{ id: "apify" as const, label: "Apify" }] : []),
    { id: "csv", label: "Planilha" },
    { id: "manual", label: "Manual" },
  ];
  const blocked = p.usage?.usage?.blocked ?? null;
  const segment = form.segment.trim();
  const city = form.city.trim();

  const campaign_for_import = async () => (segment !== "" && city !== "" ? prospect_campaign_ensure(scope, form.segment, form.city) : null);

  const search_maps = () => {
    if (segment === "" || city === "") return p.onError("Informe o segmento e a cidade.");
    void act(async () => {
      const r = await prospect_gmaps_search(scope, form.segment, form.city);
      const found = grid_cell(await prospect_campaigns(scope), form.segment, form.city);
      if (found) p.onCampaign(found.id);
      return import_message("Google Maps", r);
    }, search_progress(form.segment, form.city, "Google Maps"));
  };

  const search_apify = async () => {
    if (blocked) return p.onError(blocked);
    if (segment === "" || city === "") return p.onError("Informe o segmento e a cidade.");
    await act(async () => import_message("Apify", await prospect_apify_search(scope, form.segment, form.city)), search_progress(form.segment, form.city, "Apify"));
    p.usageRead();
  };

  const read_file = async (chosen: File) => {
    const text = await readSpreadsheetFile(chosen);
    if (text === null) return p.onError(NOT_TEXT_SHEET);
    const sheet = leadRowsFromSpreadsheet(text, form.city);
    if (sheet.missingName) return p.onError(MISSING_NAME_TEXT);
    void act(async () => {
      const id = await campaign_for_import();
      p.onCampaign(id);
      const r = await prospect_import(scope, id, "csv", sheet.rows);
      return import_message(sheetLabel(sheet), r);
    }, "Aguarde…");
  };

  const save_lead = (lead: Parameters<typeof prospect_lead_update>[1]) => {
    const target = editing?.lead ?? null;
    setEditing(null);
    void act(async () => {
      if (target) {
        await prospect_lead_update(target.id, lead);
        return null;
      }
      const id = await campaign_for_import();
      const r = await prospect_import(scope, id, "manual", [lead]);
      if (r.already !== 0) throw new Error(DUPLICATE_TEXT);
      // The new lead is shown, whatever the filters hid: its campaign (or all), the new ones, itself.
      const mine = added_lead(leads, await prospect_leads_brief(scope));
      p.onCampaign(id);
      if (p.statusFilter !== "new" && p.statusFilter !== "all") p.onStatus("new");
      if (mine !== null) p.onSelect(mine);
      return manual_saved_text(lead.name);
    });
  };

  const main = main_button(form.source, gmaps, blocked, busy);
  const run_main = () => {
    if (main.kind === "download")
      void act(async () => {
        await prospect_gmaps_download();
        return "Google Maps pronto: baixado e conferido (v1.18.1).";
      }, DOWNLOAD_PROGRESS);
    else if (main.kind === "gmaps") search_maps();
    else if (main.kind === "apify") void search_apify();
    else if (main.kind === "csv") file.current?.click();
    else setEditing({ lead: null });
  };

  // One pass over every lead, made again only for another list or filter, not at each key typed in the form.
  const { counts, shown, classes, to_enrich } = useMemo(() => list_view(leads, p.campaignFilter, p.statusFilter), [leads, p.campaignFilter, p.statusFilter]);
  const chosen = chosen_lead(leads, shown, p.selected);
  const whole = useWholeLead(scope, chosen, leads);
  const rows = useShown(ROWS_STEP, `${scope}|${p.campaignFilter}|${p.statusFilter}`);
  const first = useFirstScreen(ROW_MIN_PX, shown.length > 0);
  const drawn = useMemo(() => shown.slice(0, Math.min(rows.count, first)), [shown, rows.count, first]);

  return (
    <div className="flex flex-col gap-5">
      <section aria-label="Busca de leads" className="flex flex-col gap-4 rounded-xl border border-line bg-card p-5" data-search-form="">
        <div className="grid grid-cols-1 items-end gap-3 md:grid-cols-[1fr_1fr_200px_auto]">
          <label className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">Segmento</span>
            <input className={input_class} list="prospect-segments" value={form.segment} onChange={(e) => p.onForm({ ...form, segment: e.target.value })} />
          </label>
          <label className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">Cidade</span>
            <input className={input_class} list="prospect-cities" value={form.city} onChange={(e) => p.onForm({ ...form, city: e.target.value })} />
          </label>
          <label className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">Fonte</span>
            <select className={input_class} value={form.source} onChange={(e) => p.onForm({ ...form, source: e.target.value as SourceId })}>
              {sources.map((s) => (
                <option key={s.id} value={s.id} title={s.id === "apify" ? usage_tooltip(p.usage) : undefined}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <Button variant="primary" disabled={main.disabled} onClick={run_main}>
            {main.label}
          </Button>
        </div>
        <input
          ref={file}
          type="file"
          accept=".csv,.txt"
          aria-label="Planilha de leads"
          className="hidden"
          onChange={(e) => {
            const f = e.target.files?.[0];
            e.target.value = "";
            if (f) void read_file(f);
          }}
        />
        <datalist id="prospect-segments">
          {p.profile.segments.map((s) => (
            <option key={s} value={s} />
          ))}
        </datalist>
        <datalist id="prospect-cities">
          {p.profile.cities.map((c) => (
            <option key={c} value={c} />
          ))}
        </datalist>
        {form.source === "gmaps" && gmaps?.error && <p className="text-[13px] text-error">{gmaps.error}</p>}
        {form.source === "apify" && <UsagePanel state={p.usage} onOpen={p.onOpen} />}
      </section>

      {editing && <LeadForm key={editing.lead?.id ?? "novo"} lead={editing.lead} typedCity={form.city} busy={busy} onSave={save_lead} onCancel={() => setEditing(null)} />}

      <div className="flex flex-wrap items-center gap-3" data-filters="">
        <select aria-label="Campanha" className={`${input_class} max-w-[280px]`} value={p.campaignFilter ?? ""} onChange={(e) => p.onCampaign(e.target.value === "" ? null : Number(e.target.value))}>
          <option value="">Todas as campanhas</option>
          {campaigns.map((c) => (
            <option key={c.id} value={c.id}>
              {campaign_name(c)} ({c.leads})
            </option>
          ))}
        </select>
        <div className="flex gap-1" role="group" aria-label="Situação">
          {STATUS_BUTTONS.map((s) => (
            <button
              key={s.id}
              type="button"
              aria-pressed={p.statusFilter === s.id}
              className={`rounded-md px-3 py-1.5 text-[13px] ${p.statusFilter === s.id ? "bg-accent-soft font-medium text-accent-strong dark:text-link" : "text-muted hover:bg-hover"}`}
              onClick={() => p.onStatus(s.id)}
            >
              {s.label} <span className="font-mono text-[12px]">{counts[s.id]}</span>
            </button>
          ))}
        </div>
        <span className="flex gap-3 font-mono text-[12.5px] text-muted" data-class-counts="">
          <span>A · {classes.A}</span>
          <span>B · {classes.B}</span>
          <span>C · {classes.C}</span>
        </span>
        {to_enrich.length > 0 && (
          <Button disabled={busy} onClick={() => void enrich_action(act, to_enrich.map((l) => l.id))}>
            {`Achar Instagram, e-mail e WhatsApp (${to_enrich.length})`}
          </Button>
        )}
      </div>

      {/* Beside the list where both keep their room; narrower, the lead's panel goes under it. */}
      <div className="grid grid-cols-1 gap-5 @4xl:grid-cols-[minmax(0,1fr)_380px]">
        {shown.length === 0 ? (
          <p className="rounded-xl border border-dashed border-line-strong px-5 py-12 text-center text-[14px] text-muted" data-leads-empty="">
            {leads.length > 0 ? "Nenhum lead neste filtro." : "Nenhum lead ainda. Busque no Google Maps, importe uma planilha ou adicione à mão."}
          </p>
        ) : (
          <div className="flex flex-col gap-2 self-start">
            <table className="w-full text-[13.5px]" data-leads="">
              <thead className="text-left text-[12px] text-faint">
                <tr>
                  {["Lead", "Bairro", "Site", "Avaliação", "Instagram", "Nota ICP"].map((h) => (
                    <th key={h} scope="col" className="px-2 py-2 font-medium">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                <LeadRows leads={drawn} chosen={chosen?.id ?? null} onSelect={p.onSelect} />
              </tbody>
            </table>
            {drawn.length >= Math.min(rows.count, shown.length) && (
              <ShowMore shown={Math.min(rows.count, shown.length)} total={shown.length} step={ROWS_STEP} onMore={rows.more} />
            )}
          </div>
        )}
        {chosen && !whole.lead ? (
          <LeadOpening state={whole} className="self-start rounded-xl border border-line bg-card p-5" />
        ) : (
          <LeadDetail key={whole.lead?.id ?? 0} lead={whole.lead} campaigns={campaigns} busy={busy} act={act} onSelect={p.onSelect} onEdit={(l) => setEditing({ lead: l })} />
        )}
      </div>
    </div>
  );
}
