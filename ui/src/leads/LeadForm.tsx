// The lead form: one lead typed by hand, or the edit of a stored lead.
import { useState } from "react";
import { Button } from "../kit/Button";
import { input_class } from "../kit/forms";
import { form_number } from "./lista";
import type { LeadFull } from "./records";
import { type LeadIn, cityHead } from "./spreadsheet";

type Texts = Record<"name" | "city" | "district" | "phone" | "email" | "site" | "instagram" | "rating" | "reviews" | "employees" | "category", string>;

const FIELDS: ReadonlyArray<[keyof Texts, string, string?]> = [
  ["name", "Nome da empresa"],
  ["city", "Cidade"],
  ["district", "Bairro"],
  ["phone", "Telefone"],
  ["email", "E-mail"],
  ["site", "Site", "https://"],
  ["instagram", "Instagram", "@perfil"],
  ["rating", "Nota (0 a 5)"],
  ["reviews", "Avaliações"],
  ["employees", "Funcionários"],
  ["category", "Categoria"],
];

const num_text = (n: number | null | undefined) => (typeof n === "number" ? String(n).replace(".", ",") : "");

/** The form's texts: empty with the typed city up to its comma for a new lead, the lead's own for an edit. */
export function form_start(lead: LeadFull | null, typedCity: string): Texts {
  if (!lead)
    return { name: "", city: cityHead(typedCity), district: "", phone: "", email: "", site: "", instagram: "", rating: "", reviews: "", employees: "", category: "" };
  return {
    name: lead.name,
    city: lead.city,
    district: lead.district,
    phone: lead.phone,
    email: lead.email,
    site: lead.site,
    instagram: lead.instagram,
    rating: num_text(lead.rating),
    reviews: num_text(lead.reviews),
    employees: num_text(lead.employees),
    category: lead.category,
  };
}

/** The texts as the lead the import or the edit takes; the address and source link are the lead's own. */
export function form_lead(t: Texts, lead: LeadFull | null): LeadIn {
  return {
    name: t.name,
    category: t.category,
    city: t.city,
    district: t.district,
    address: lead?.address ?? "",
    phone: t.phone,
    email: t.email,
    site: t.site,
    instagram: t.instagram,
    rating: form_number(t.rating, false),
    reviews: form_number(t.reviews, true),
    employees: form_number(t.employees, true),
    sourceRef: lead?.sourceRef ?? "",
  };
}

export function LeadForm({ lead, typedCity, busy, onSave, onCancel }: { lead: LeadFull | null; typedCity: string; busy: boolean; onSave: (l: LeadIn) => void; onCancel: () => void }) {
  const [t, setT] = useState<Texts>(() => form_start(lead, typedCity));
  return (
    <form
      aria-label={lead ? "Editar lead" : "Novo lead"}
      className="flex flex-col gap-3 rounded-xl border border-line bg-card p-5"
      data-lead-form=""
      onSubmit={(e) => {
        e.preventDefault();
        if (t.name.trim() !== "") onSave(form_lead(t, lead));
      }}
    >
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        {FIELDS.map(([key, label, placeholder]) => (
          <label key={key} className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">{label}</span>
            <input className={input_class} placeholder={placeholder} value={t[key]} onChange={(e) => setT({ ...t, [key]: e.target.value })} />
          </label>
        ))}
      </div>
      <div className="flex gap-2">
        <Button type="submit" variant="primary" disabled={busy || t.name.trim() === ""}>
          Salvar
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancelar
        </Button>
      </div>
    </form>
  );
}
