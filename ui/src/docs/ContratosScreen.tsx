// `/contratos`: a scope's proposals, contracts and receipts — the Mesa, the editor and the dialogs.
import { Palette, Plus } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router";
import { error_text } from "../bridge/command";
import { scope_read, scope_write } from "../events/storage";
import { Button } from "../kit/Button";
import { HowItWorks } from "../kit/HowItWorks";
import { focus_later } from "../kit/focus";
import { DismissibleNotice } from "../kit/Notice";
import { ScopeTabs } from "../kit/ScopeTabs";
import { today_text } from "../kit/format";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { account_names, crm_companies, crm_contacts, crm_opportunities, doc_brand_get, doc_list, doc_receipt, doc_save } from "./api";
import { BrandEditor } from "./BrandEditor";
import { brand_missing, doc_template } from "./desk";
import { DocDesk } from "./DocDesk";
import { DocEditor, type EditorLists } from "./DocEditor";
import type { Doc, DocBrand, DocKind, Installment } from "./page/types";
import { VersionsDialog } from "./VersionsDialog";

export const DOCS_GUIDE = {
  how: [
    'Crie uma proposta, um contrato ou um recibo em "+ Novo". O texto já vem de um modelo; ajuste o que estiver entre colchetes.',
    "Escolha o cliente do CRM: nome, contato e oportunidade se preenchem sozinhos. Os campos em chaves duplas no texto também.",
    'Monte os itens e as parcelas. A folha à direita mostra exatamente como sai no PDF. Configure "Sua marca" uma vez por escopo.',
    'Marque como enviada quando mandar ao cliente: a versão fica guardada e a oportunidade vai para "Proposta enviada".',
    'Aceita (proposta) ou assinado (contrato): as parcelas entram em Finanças como "a receber". Quando uma parcela for recebida, emita o recibo dela.',
  ],
  why: "Proposta, contrato e cobrança costumam viver em arquivos soltos que ninguém acha depois. Aqui o documento nasce do cliente, guarda cada versão enviada e liga o que foi combinado ao que entra no caixa, sem digitar duas vezes.",
  when: "Sempre que for mandar preço, fechar um serviço ou comprovar um pagamento. Recibo comprova o pagamento entre as partes; não é nota fiscal.",
};

const NEW_KINDS: ReadonlyArray<{ kind: DocKind; label: string }> = [
  { kind: "proposta", label: "Proposta" },
  { kind: "contrato", label: "Contrato" },
  { kind: "recibo", label: "Recibo" },
];

const NO_LISTS: EditorLists = { companies: [], contacts: [], opportunities: [], accounts: [] };

interface Loaded {
  docs: Doc[];
  brand: DocBrand;
  lists: EditorLists;
}

function NewMenu({ label, onPick }: { label: string; onPick: (kind: DocKind) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative">
      <Button variant="primary" icon={Plus} onClick={() => setOpen((o) => !o)}>
        {label}
      </Button>
      {open && (
        <div role="menu" aria-label={label} className="absolute right-0 z-20 mt-1 flex w-44 flex-col rounded-md border border-line-strong bg-card p-1 shadow-lg">
          {NEW_KINDS.map((k, i) => (
            <button
              key={k.kind}
              type="button"
              role="menuitem"
              // The menu takes the keyboard as it opens.
              autoFocus={i === 0}
              onClick={() => {
                setOpen(false);
                onPick(k.kind);
              }}
              className="h-9 rounded-sm px-3 text-left text-[14px] hover:bg-raised"
            >
              {k.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function ContratosScreen() {
  const scopes = useScopeOptions();
  const [scope, setScopeState] = useState(() => scope_read("docs"));
  const [data, setData] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [editing, setEditing] = useState<number | null>(null);
  const [versionsOf, setVersionsOf] = useState<Doc | null>(null);
  const [brandOpen, setBrandOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [params, setParams] = useSearchParams();
  const queried = useRef(false);

  const scopeName = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";
  const today = today_text();
  const setScope = (id: string) => {
    scope_write("docs", id);
    setScopeState(id);
    setSelected(null);
    setEditing(null);
  };
  useScopeFollow(setScope);

  // Only the newest load lands: a quick scope change can answer out of order.
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++latest.current;
    const lists = Promise.all([crm_companies(scope), crm_contacts(scope), crm_opportunities(scope), account_names(scope)]);
    try {
      const [docs, brand, [companies, contacts, opportunities, accounts]] = await Promise.all([doc_list(scope), doc_brand_get(scope), lists]);
      if (mine !== latest.current) return;
      const plain = brand !== null && typeof brand === "object" && !Array.isArray(brand) ? brand : {};
      setData({ docs, brand: plain, lists: { companies, contacts, opportunities, accounts } });
      setLoadError(null);
    } catch (e) {
      if (mine === latest.current) {
        setLoadError(error_text(e));
        setData((d) => d ?? { docs: [], brand: {}, lists: NO_LISTS });
      }
    }
  }, [scope]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // `?doc=<id>` opens that document once, and the query goes.
  useEffect(() => {
    if (!data || queried.current) return;
    const wanted = params.get("doc");
    if (wanted === null) return;
    queried.current = true;
    const id = Number(wanted);
    if (data.docs.some((d) => d.id === id)) {
      setSelected(id);
      setEditing(id);
    }
    const next = new URLSearchParams(params);
    next.delete("doc");
    setParams(next, { replace: true });
  }, [data, params, setParams]);

  const create = async (kind: DocKind) => {
    setError(null);
    try {
      const id = await doc_save(doc_template(kind, scope, today_text()));
      await reload();
      setSelected(id);
      setEditing(id);
      // The menu item pressed is gone: the keyboard goes to the new document's title.
      focus_later(() => document.querySelector<HTMLElement>("[data-doc-title]"));
    } catch (e) {
      setError(error_text(e));
    }
  };

  const issue_from_panel = async (p: Installment) => {
    if (p.id === null) return;
    setBusy(true);
    setError(null);
    try {
      const id = await doc_receipt(p.id, today_text());
      await reload();
      setSelected(id);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  const module = module_for_location("/contratos");
  const docs = data?.docs ?? [];
  const brand = data?.brand ?? {};
  const editingDoc = editing === null ? null : (docs.find((d) => d.id === editing) ?? null);
  const missing = data !== null && brand_missing(brand);

  const brandLink = (
    <button type="button" onClick={() => setBrandOpen(true)} className="font-medium text-link underline-offset-2 hover:underline">
      sua marca
    </button>
  );

  return (
    <div>
      <ModuleHeader module={module} title={`${module.label} · ${scopeName}`} />
      <div className={`mx-auto flex flex-col gap-5 px-8 py-8 ${editingDoc ? "max-w-[1600px]" : "max-w-[1200px]"}`}>
        <div className="flex flex-wrap items-center justify-between gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={setScope} />
          <div className="ml-auto flex flex-wrap gap-2">
            <Button icon={Palette} onClick={() => setBrandOpen(true)}>
              Sua marca
            </Button>
            <NewMenu label="Novo" onPick={(k) => void create(k)} />
          </div>
        </div>
        {!editingDoc && <HowItWorks id="documentos" title="Documentos" guide={DOCS_GUIDE} />}
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        {missing && (
          <p className="rounded-lg border border-line bg-card px-4 py-3 text-[14px] text-muted">
            Antes de mandar o primeiro documento, configure {brandLink}
            {editingDoc ? ": nome, CPF ou CNPJ, contato e cor. Ela aparece no topo de toda folha deste escopo." : `: ela aparece no topo de toda folha de ${scopeName}.`}
          </p>
        )}
        {data === null ? (
          <p className="text-[14px] text-muted">Carregando…</p>
        ) : editingDoc ? (
          <DocEditor
            key={`${editingDoc.id}:${editingDoc.updatedAt}:${editingDoc.status}`}
            doc={editingDoc}
            docs={docs}
            brand={brand}
            lists={data.lists}
            today={today}
            loadError={loadError}
            onReload={reload}
            onOpen={(id) => {
              setSelected(id);
              setEditing(id);
            }}
            onClose={() => setEditing(null)}
            onVersions={setVersionsOf}
            onBrand={() => setBrandOpen(true)}
          />
        ) : (
          <>
            {loadError && (
              <p role="alert" className="rounded-lg border border-line bg-card px-4 py-3 text-[14px] text-error">
                {loadError}
              </p>
            )}
            <DocDesk
              docs={docs}
              brand={brand}
              contacts={data.lists.contacts}
              scopeName={scopeName}
              today={today}
              selected={selected}
              busy={busy}
              onSelect={setSelected}
              onOpen={setEditing}
              onVersions={setVersionsOf}
              onIssue={(p) => void issue_from_panel(p)}
            />
            {docs.length === 0 && (
              <div className="flex justify-center">
                <NewMenu label="Documento" onPick={(k) => void create(k)} />
              </div>
            )}
          </>
        )}
      </div>
      {versionsOf && <VersionsDialog doc={versionsOf} brand={brand} onClose={() => setVersionsOf(null)} />}
      {brandOpen && (
        <BrandEditor
          scope={scope}
          scopeName={scopeName}
          stored={brand}
          onClose={() => setBrandOpen(false)}
          onSaved={(b) => {
            setBrandOpen(false);
            setData((d) => (d ? { ...d, brand: b } : d));
          }}
        />
      )}
    </div>
  );
}
