// "Sua marca": the brand of a scope, edited beside a live page of example documents.
import { ImagePlus, Trash2 } from "lucide-react";
import { type ReactNode, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Dialog, Field, input_class } from "../kit/forms";
import { LineTabs } from "../kit/Tabs";
import { WARN_CLASS } from "../kit/tones";
import { useUnsaved } from "../kit/unsaved";
import { doc_brand_save } from "./api";
import { brand_pix_twice, brand_sample_doc, brand_save_object, brand_start, image_check, image_unreadable, type ImageWhat } from "./desk";
import { brand_colours, DEFAULT_COLOUR, doc_page_html, doc_page_model } from "./page/page";
import { doc_sheet_preview } from "./page/SheetPreview";
import { type BrandFont, type DocBrand, type DocKind, PAGE_MODEL_NAMES, type PageModel } from "./page/types";

const COLOUR = /^#[0-9a-fA-F]{6}$/;
const KINDS: ReadonlyArray<{ kind: DocKind; tab: string; select: string }> = [
  { kind: "proposta", tab: "Proposta", select: "Propostas" },
  { kind: "contrato", tab: "Contrato", select: "Contratos" },
  { kind: "recibo", tab: "Recibo", select: "Recibos" },
];
const KIND_TABS = KINDS.map((k) => ({ id: k.kind, label: k.tab }));
const FONTS: ReadonlyArray<{ id: BrandFont; label: string }> = [
  { id: "serif", label: "Serifa" },
  { id: "sans", label: "Sem serifa" },
  { id: "mono", label: "Técnica" },
];
const MODELS: readonly PageModel[] = ["classica", "faixa", "minimal"];

const LOGO: ImageWhat = { what: "logo", feminine: false };
const LOGO_DARK: ImageWhat = { what: "logo para fundo colorido", feminine: false };
const SIGNATURE: ImageWhat = { what: "assinatura", feminine: true };

/** Reads a picked file as a data URL, refusing what the brand cannot keep. */
function image_read(file: File, w: ImageWhat): Promise<string> {
  const early = image_check(file.size, null, w);
  if (early) return Promise.reject(early);
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const wrong = image_check(file.size, url, w);
      if (wrong) reject(wrong);
      else resolve(url);
    };
    reader.onerror = () => reject(image_unreadable(w));
    reader.readAsDataURL(file);
  });
}

export function BrandImagePick({
  value,
  what,
  hint,
  background,
  onChange,
}: {
  value: string | undefined;
  what: ImageWhat;
  hint: string;
  background?: string;
  onChange: (v: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const [error, setError] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const name = what.what.charAt(0).toUpperCase() + what.what.slice(1);
  const take = (file: File | undefined) => {
    if (!file) return;
    setError(null);
    image_read(file, what).then(onChange, (e) => setError(typeof e === "string" ? e : image_unreadable(what)));
  };
  return (
    <div
      data-pick={what.what}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
        take(e.dataTransfer.files[0]);
      }}
      className={`flex items-center gap-3 rounded-md border border-dashed p-3 ${over ? "border-accent bg-accent-soft" : "border-line-strong"}`}
    >
      <span
        className="flex size-14 shrink-0 items-center justify-center overflow-hidden rounded-md border border-line"
        style={{ background: value && background ? background : "#fff" }}
      >
        {value ? <img src={value} alt="" className="max-h-full max-w-full object-contain" /> : <ImagePlus size={18} className="text-[#9AA0AE]" aria-hidden />}
      </span>
      <span className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="text-[13.5px] font-medium">{value ? name : `Sem ${what.what}`}</span>
        <span className="text-[12.5px] text-faint">{hint}</span>
        {error && (
          <span role="alert" className="text-[12.5px] text-error">
            {error}
          </span>
        )}
      </span>
      <input
        ref={input}
        type="file"
        accept="image/png,image/jpeg,image/webp,image/svg+xml"
        aria-label={`Arquivo: ${what.what}`}
        className="hidden"
        onChange={(e) => {
          take(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      <Button onClick={() => input.current?.click()}>{value ? "Trocar" : "Escolher"}</Button>
      {value && <Button variant="ghost" icon={Trash2} ariaLabel={`Tirar ${what.what}`} title={`Tirar ${what.what}`} onClick={() => onChange("")} />}
    </div>
  );
}

/** A small drawn page of a model in the brand's colours. */
export function BrandTemplateThumb({ model, main, support }: { model: PageModel; main: string; support: string }) {
  const line = (y: number, w: number) => <rect key={y} x="8" y={y} width={w} height="2.4" rx="1.2" fill="#D5D8E0" />;
  return (
    <svg viewBox="0 0 60 80" width="60" height="80" aria-hidden className="rounded-[3px] shadow-sm">
      <rect width="60" height="80" fill="#fff" />
      {model === "faixa" && <rect width="60" height="16" fill={main} />}
      {model === "faixa" ? <rect x="8" y="6" width="18" height="4" rx="1" fill="#fff" /> : <rect x="8" y="7" width="18" height="4" rx="1" fill={main} />}
      {model === "classica" && <rect x="8" y="16" width="44" height="1.2" fill={main} />}
      {model === "minimal" && <circle cx="49" cy="9" r="2.4" fill={main} />}
      {[24, 29, 34, 39].map((y, i) => line(y, i === 3 ? 26 : 44))}
      <rect x="8" y="48" width="44" height="4" fill={model === "faixa" ? main : "#EEF0F4"} />
      {[55, 60].map((y) => line(y, 44))}
      <rect x="34" y="65" width="18" height="3.5" fill={model === "faixa" ? support : "#EEF0F4"} />
      {model === "minimal" && <rect x="8" y="73" width="44" height="1.2" fill={main} />}
    </svg>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{title}</h3>
      {children}
    </section>
  );
}

function ColourField({ label, value, placeholder, picker, onChange }: { label: string; value: string; placeholder: string; picker: string; onChange: (v: string) => void }) {
  return (
    <Field label={label}>
      <span className="flex gap-2">
        <input type="color" aria-label={`${label}: seletor`} value={picker} onChange={(e) => onChange(e.target.value.toUpperCase())} className="h-10 w-12 shrink-0 cursor-pointer rounded-md border border-line-strong bg-card p-1" />
        <input className={input_class} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      </span>
    </Field>
  );
}

export function BrandEditor({
  scope,
  scopeName,
  stored,
  onSaved,
  onClose,
}: {
  scope: string;
  scopeName: string;
  stored: DocBrand;
  onSaved: (brand: DocBrand) => void;
  onClose: () => void;
}) {
  const [brand, setBrand] = useState<DocBrand>(() => brand_start(stored));
  const [kind, setKind] = useState<DocKind>("proposta");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<DocBrand>) => setBrand((b) => ({ ...b, ...patch }));
  const text = (key: "name" | "taxId" | "phone" | "email" | "address" | "pix" | "bank" | "footer") => ({
    value: brand[key] ?? "",
    onChange: (e: { target: { value: string } }) => set({ [key]: e.target.value }),
  });
  const set_model = (k: DocKind, model: PageModel) => {
    set({ templates: { ...(brand.templates ?? {}), [k]: model } });
    setKind(k);
  };

  const { main, support } = brand_colours(brand);
  const model = doc_page_model(brand, kind);
  const html = useMemo(() => doc_page_html(brand_sample_doc(kind, scope), brand, "Marina"), [kind, scope, brand]);
  const main_picker = COLOUR.test(brand.color ?? "") ? (brand.color as string) : DEFAULT_COLOUR;
  const support_picker = COLOUR.test(brand.color2 ?? "") ? (brand.color2 as string) : main_picker;

  const save = async (): Promise<boolean> => {
    setSaving(true);
    setError(null);
    const data = brand_save_object(brand);
    try {
      await doc_brand_save(scope, data);
      onSaved(data);
      return true;
    } catch (e) {
      setError(error_text(e));
      setSaving(false);
      return false;
    }
  };
  const base = useMemo(() => JSON.stringify(brand_save_object(brand_start(stored))), [stored]);
  useUnsaved(JSON.stringify(brand_save_object(brand)) !== base, save);

  return (
    <Dialog label={`Sua marca · ${scopeName}`} onClose={onClose} outsideCloses width={1240}>
      <div className="grid grid-cols-[minmax(0,1fr)_minmax(0,1fr)] gap-6 p-6">
        <div className="flex max-h-[66vh] flex-col gap-6 overflow-y-auto pr-2">
          <Section title="Logo">
            <BrandImagePick value={brand.logo} what={LOGO} hint="PNG, JPG, WEBP ou SVG · até 1 MB" onChange={(v) => set({ logo: v })} />
            <BrandImagePick
              value={brand.logoDark}
              what={LOGO_DARK}
              hint="Opcional: usado na Faixa de cor. Sem ele, vai o logo normal."
              background={main}
              onChange={(v) => set({ logoDark: v })}
            />
          </Section>
          <Section title="Cores">
            <div className="grid grid-cols-2 gap-3">
              <ColourField label="Cor principal" value={brand.color ?? ""} placeholder="#2238C4" picker={main_picker} onChange={(v) => set({ color: v })} />
              <ColourField label="Cor de apoio" value={brand.color2 ?? ""} placeholder="igual à principal" picker={support_picker} onChange={(v) => set({ color2: v })} />
            </div>
          </Section>
          <Section title="Letra dos títulos">
            <div role="radiogroup" aria-label="Letra dos títulos" className="flex gap-2">
              {FONTS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  role="radio"
                  aria-checked={(brand.font ?? "serif") === f.id}
                  onClick={() => set({ font: f.id })}
                  className={`h-9 rounded-md border px-3 text-[13.5px] ${(brand.font ?? "serif") === f.id ? "border-accent bg-accent-soft text-fg" : "border-line-strong text-muted hover:text-fg"}`}
                  style={{ fontFamily: f.id === "sans" ? "system-ui, sans-serif" : f.id === "mono" ? "monospace" : "Georgia, serif" }}
                >
                  {f.label}
                </button>
              ))}
            </div>
          </Section>
          <Section title="Modelo da folha">
            <div className="flex gap-3">
              {MODELS.map((m) => (
                <button
                  key={m}
                  type="button"
                  aria-pressed={model === m}
                  onClick={() => set_model(kind, m)}
                  className={`flex flex-col items-center gap-1.5 rounded-md border p-2 ${model === m ? "border-accent bg-accent-soft" : "border-line hover:bg-raised"}`}
                >
                  <BrandTemplateThumb model={m} main={main} support={support} />
                  <span className="text-[12.5px]">{PAGE_MODEL_NAMES[m]}</span>
                </button>
              ))}
            </div>
            <div className="grid grid-cols-3 gap-3">
              {KINDS.map((k) => (
                <Field key={k.kind} label={k.select}>
                  <select aria-label={k.select} className={input_class} value={doc_page_model(brand, k.kind)} onChange={(e) => set_model(k.kind, e.target.value as PageModel)}>
                    {MODELS.map((m) => (
                      <option key={m} value={m}>
                        {PAGE_MODEL_NAMES[m]}
                      </option>
                    ))}
                  </select>
                </Field>
              ))}
            </div>
          </Section>
          <Section title="Dados na folha">
            <div className="grid grid-cols-2 gap-3">
              <Field label="Nome ou empresa">
                <input className={input_class} {...text("name")} />
              </Field>
              <Field label="CPF ou CNPJ">
                <input className={input_class} {...text("taxId")} />
              </Field>
              <Field label="Telefone ou WhatsApp">
                <input className={input_class} {...text("phone")} />
              </Field>
              <Field label="E-mail">
                <input className={input_class} {...text("email")} />
              </Field>
              <Field label="Cidade (para o recibo)">
                <input className={input_class} placeholder="São Paulo, SP" {...text("address")} />
              </Field>
            </div>
          </Section>
          <Section title="Para receber">
            <div className="grid grid-cols-2 gap-3">
              <Field label="Chave Pix">
                <input className={input_class} {...text("pix")} />
              </Field>
              <Field label="Banco (opcional)">
                <input className={input_class} placeholder="Banco, agência e conta" {...text("bank")} />
              </Field>
            </div>
            <label className="flex items-center gap-2 text-[14px]">
              <input type="checkbox" checked={brand.showPix !== false} onChange={(e) => set({ showPix: e.target.checked })} />
              Mostrar no rodapé de propostas e recibos
            </label>
            <Field label="Rodapé (opcional)">
              <input className={input_class} placeholder="Site, Instagram, observação" {...text("footer")} />
            </Field>
            {brand_pix_twice(brand) && <p className={`text-[13px] ${WARN_CLASS}`}>O rodapé também tem um Pix: ele vai sair duas vezes. Apague do rodapé ou do campo Chave Pix.</p>}
          </Section>
          <Section title="Assinatura">
            <BrandImagePick
              value={brand.signature}
              what={SIGNATURE}
              hint="Foto ou desenho da assinatura, de preferência com fundo transparente. Sai em contratos e recibos."
              onChange={(v) => set({ signature: v })}
            />
            <p className="text-[12.5px] text-faint">A imagem facilita, mas não tem validade de assinatura digital.</p>
          </Section>
        </div>
        <div className="flex min-w-0 flex-col gap-3">
          <LineTabs label="Prévia" options={KIND_TABS} value={kind} onChange={setKind} />
          <p className="text-[12.5px] text-faint">{PAGE_MODEL_NAMES[model]} · muda enquanto você edita · dados de exemplo</p>
          {doc_sheet_preview(html, "h-[58vh] rounded-md bg-raised p-4")}
        </div>
      </div>
      <div className="flex items-center gap-3 border-t border-line px-6 py-4">
        <p className="mr-auto text-[13px] text-muted">Sem "feito com Quorvelle" na folha. Tudo fica no seu computador.</p>
        {error && (
          <p role="alert" className="text-[13px] text-error">
            {error}
          </p>
        )}
        <Button onClick={onClose}>Cancelar</Button>
        <Button variant="primary" disabled={saving} onClick={() => void save()}>
          Salvar marca
        </Button>
      </div>
    </Dialog>
  );
}
