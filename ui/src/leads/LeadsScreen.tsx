// `/prospeccao`: describe the ideal customer, find and triage leads, and follow the campaigns of
// segment × city. Every change goes through a command, and after each one the screen reloads.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { scope_read, scope_write } from "../events/storage";
import { DismissibleNotice } from "../kit/Notice";
import { ScopeTabs } from "../kit/ScopeTabs";
import { LineTabs } from "../kit/Tabs";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { prospect_apify_status, prospect_apify_usage, prospect_campaigns, prospect_gmaps_status, prospect_leads_brief, prospect_merge, prospect_open, prospect_profile } from "./api";
import { CampanhasTab } from "./CampanhasTab";
import { ListaTab, type UsageState } from "./ListaTab";
import type { StatusFilter } from "./lista";
import { cell_source, load_defaults, scope_name, triage_label } from "./scoring";
import type { GmapsStatus, LeadBrief, Profile, ProspectCampaign, ProspectTab, SearchForm } from "./records";
import type { Act } from "./Sources";
import { TriagemTab } from "./TriagemTab";
import { Wizard } from "./Wizard";

const FORM_START: SearchForm = { segment: "", city: "", source: "csv" };
const STATUS_START: StatusFilter = "new";

export function ProspeccaoScreen() {
  const scopes = useScopeOptions();
  const [scopeChoice, setScopeChoice] = useState(() => scope_read("prospect"));
  const scope = scopes.some((s) => s.id === scopeChoice) ? scopeChoice : "personal";
  const name = scope_name(scopes, scope);
  const [tab, setTab] = useState<ProspectTab>("lista");
  const [profile, setProfile] = useState<Profile | null>(null);
  const [leads, setLeads] = useState<LeadBrief[]>([]);
  const [campaigns, setCampaigns] = useState<ProspectCampaign[]>([]);
  const [gmaps, setGmaps] = useState<GmapsStatus | null>(null);
  const [hasKey, setHasKey] = useState(false);
  const [usage, setUsage] = useState<UsageState>(null);
  const [campaignFilter, setCampaignFilter] = useState<number | null>(null);
  const [statusFilter, setStatusFilter] = useState<StatusFilter>(STATUS_START);
  const [selectedLead, setSelectedLead] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [selectedCampaign, setSelectedCampaign] = useState<number | null>(null);
  const [form, setForm] = useState<SearchForm>(FORM_START);
  const [wizard, setWizard] = useState(false);
  // Bumped each time the wizard opens, so it starts from the stored profile and step.
  const [wizardRun, setWizardRun] = useState(0);
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);

  // The answers of an older load (another scope) are dropped.
  const latest = useRef(0);
  const keyKnown = useRef(false);

  const usage_read = useCallback(() => {
    setUsage(null);
    prospect_apify_usage().then(
      (usage) => setUsage({ usage, error: null }),
      (e) => setUsage({ usage: null, error: error_text(e) }),
    );
  }, []);

  const reload = useCallback(async () => {
    const mine = ++latest.current;
    const [p, l, c, g, key] = await Promise.allSettled([
      prospect_profile(scope),
      prospect_leads_brief(scope),
      prospect_campaigns(scope),
      prospect_gmaps_status(scope),
      prospect_apify_status(),
    ]);
    if (mine !== latest.current) return;
    const loaded = {
      profile: p.status === "fulfilled" ? p.value : null,
      leads: l.status === "fulfilled" ? l.value : null,
      gmaps: g.status === "fulfilled" ? g.value : null,
    };
    if (loaded.profile) setProfile(loaded.profile);
    if (loaded.leads) setLeads(loaded.leads);
    if (c.status === "fulfilled") setCampaigns(c.value);
    if (loaded.gmaps) setGmaps(loaded.gmaps);
    const found = key.status === "fulfilled" && key.value;
    setHasKey(found);
    if (found && !keyKnown.current) usage_read();
    keyKnown.current = found;
    setForm((f) => load_defaults(f, loaded).form);
    if (loaded.profile && !loaded.profile.exists) setWizard(true);
    // An action's own error stays in the line; otherwise the first failed load is shown.
    const failed = [p, l, c, g].find((r) => r.status === "rejected");
    if (failed) {
      const text = error_text((failed as PromiseRejectedResult).reason);
      setError((e) => e ?? text);
    }
  }, [scope, usage_read]);

  // Opening and every change of scope start from nothing, asked for before the waiting screen is
  // painted, not after.
  useLayoutEffect(() => {
    latest.current++;
    keyKnown.current = false;
    setProfile(null);
    setLeads([]);
    setCampaigns([]);
    setGmaps(null);
    setSelectedLead(null);
    setCampaignFilter(null);
    setSelectedCampaign(null);
    setError(null);
    setStatus(null);
    setProgress(null);
    setWizard(false);
    setWizardRun((n) => n + 1);
    void reload();
  }, [reload]);

  // An action that ends after a change of scope reloads the scope now shown.
  const reload_now = useRef(reload);
  reload_now.current = reload;

  const act: Act = useCallback(async (run, progressText) => {
    setError(null);
    setStatus(null);
    setProgress(progressText ?? null);
    setBusy(true);
    let outcome: { ok: true; text: string | null } | { ok: false; error: string };
    try {
      outcome = { ok: true, text: await run() };
    } catch (e) {
      outcome = { ok: false, error: error_text(e) };
    }
    await reload_now.current();
    // The action's own outcome is shown once the reload is in, and its error wins over a load's.
    setProgress(null);
    setBusy(false);
    if (outcome.ok) setStatus(outcome.text);
    else setError(outcome.error);
    return outcome.ok;
  }, []);

  const loaded = profile !== null;
  const exists = profile?.exists === true;
  const wizard_shown = loaded && (wizard || !exists || tab === "icp");

  const choose_scope = (id: string) => {
    setScopeChoice(id);
    scope_write("prospect", id);
  };
  useScopeFollow(choose_scope);
  const choose_tab = (t: ProspectTab) => {
    // "Seu ICP" opens the wizard afresh at the stored step, unless it is on screen already.
    if (t === "icp" && !wizard_shown) setWizardRun((n) => n + 1);
    if (t !== "icp") setWizard(false);
    setTab(t);
  };
  const finish_wizard = () => {
    setWizard(false);
    setWizardRun((n) => n + 1);
    setTab("lista");
  };
  const choose_form = (next: SearchForm) => {
    if (next.source !== form.source && hasKey) usage_read();
    setForm(next);
  };
  const search_cell = (segment: string, city: string) => {
    choose_form({ segment, city, source: cell_source(gmaps) });
    setCampaignFilter(null);
    setTab("lista");
  };
  const open_campaign = (id: number) => {
    setCampaignFilter(id);
    setStatusFilter("new");
    setTab("lista");
  };

  // A lead stays chosen while an action moves it out of the filter; a new filter starts afresh
  // from its first lead.
  const choose_campaign = (id: number | null) => {
    setCampaignFilter(id);
    setSelectedLead(null);
  };
  const choose_status = (s: StatusFilter) => {
    setStatusFilter(s);
    setSelectedLead(null);
  };

  const show_error = (text: string) => {
    setStatus(null);
    setError(text);
  };
  const open_page = (url: string) => void prospect_open(url).catch(() => undefined);
  const merge = (keep: number, drop: number) =>
    void act(async () => {
      await prospect_merge(keep, drop);
      setSelectedLead(keep);
      return null;
    });

  const triage_count = useMemo(() => triage_label(leads, campaignFilter), [leads, campaignFilter]);
  const tabs: Array<{ id: ProspectTab; label: string }> = [
    { id: "lista", label: "Lista" },
    { id: "triagem", label: triage_count },
    { id: "campanhas", label: "Campanhas" },
    { id: "icp", label: "Seu ICP" },
  ];

  return (
    <div>
      <ModuleHeader
        module={module_for_location("/prospeccao")}
        kicker={`Prospecção · ${name}`}
        title={
          <>
            Quem vale a <em>sua</em> próxima ligação
          </>
        }
      />
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 pt-8 pb-24">
        {scopes.length > 1 && (
          <div className="flex">
            <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
          </div>
        )}
        {progress && (
          <p role="status" className="rounded-lg border border-line bg-raised px-4 py-3 text-[14px] text-muted" data-progress="">
            {progress}
          </p>
        )}
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <DismissibleNotice tone="ok" text={status} onDismiss={() => setStatus(null)} />
        {loaded && exists && <LineTabs label="Prospecção" options={tabs} value={wizard_shown ? "icp" : tab} onChange={choose_tab} />}
        {loaded && !exists && (
          <p className="max-w-[44rem] text-[15px] text-muted" data-intro="">
            Primeiro, conte quem é o seu cliente ideal. São 5 passos curtos; a nota de cada lead sai daqui.
          </p>
        )}
        {profile &&
          (wizard_shown ? (
            <Wizard
              key={`${scope}-${wizardRun}`}
              profile={profile}
              scope={scope}
              scopeName={name}
              gmaps={gmaps}
              hasKey={hasKey}
              act={act}
              onFinish={finish_wizard}
            />
          ) : tab === "campanhas" ? (
            <CampanhasTab
              profile={profile}
              campaigns={campaigns}
              selected={selectedCampaign}
              gmaps={gmaps}
              hasKey={hasKey}
              act={act}
              onSelect={setSelectedCampaign}
              onSearch={search_cell}
              onOpen={open_campaign}
            />
          ) : tab === "triagem" ? (
            <TriagemTab scope={scope} leads={leads} campaigns={campaigns} campaignFilter={campaignFilter} scopeName={name} busy={busy} act={act} onMerge={merge} />
          ) : (
            <ListaTab
              scope={scope}
              profile={profile}
              form={form}
              onForm={choose_form}
              leads={leads}
              campaigns={campaigns}
              gmaps={gmaps}
              hasKey={hasKey}
              usage={usage}
              usageRead={usage_read}
              campaignFilter={campaignFilter}
              onCampaign={choose_campaign}
              statusFilter={statusFilter}
              onStatus={choose_status}
              selected={selectedLead}
              onSelect={setSelectedLead}
              busy={busy}
              act={act}
              onError={show_error}
              onOpen={open_page}
            />
          ))}
      </div>
    </div>
  );
}
