import { FileUp } from "lucide-react";
import { useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { file_text_read } from "../../kit/format";
import { Dialog } from "../../kit/forms";
import { crm_company_save } from "./api";
import { IMPORT_SOURCE } from "./funnel";
import { type Company, company_blank } from "./records";
import { IMPORT_LIST_LIMIT, type ImportRow, csv_companies, import_row_line } from "./tabs";

/** "Importar empresas (CSV)": reads a spreadsheet here and saves its new companies one by one. */
export function CsvImportDialog({ scope, companies, onClose, onDone }: { scope: string; companies: Company[]; onClose: () => void; onDone: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [rows, setRows] = useState<ImportRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const load = async (file: File) => {
    setRows(null);
    setError(null);
    try {
      const read = csv_companies(await file_text_read(file), companies);
      if ("error" in read) setError(read.error);
      else setRows(read.rows);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const run = async () => {
    if (!rows || rows.length === 0) return;
    setBusy(true);
    setError(null);
    for (let i = 0; i < rows.length; i++) {
      try {
        await crm_company_save({ ...company_blank(scope, rows[i].name), ...rows[i], source: IMPORT_SOURCE });
      } catch (e) {
        // What was saved stays saved; a new try goes on from the row that failed.
        setRows(rows.slice(i));
        setError(error_text(e));
        setBusy(false);
        return;
      }
    }
    onDone();
  };

  return (
    <Dialog label="Importar empresas (CSV)" onClose={onClose} outsideCloses width={680}>
      <div className="flex flex-col gap-3 px-6 py-5">
        <p className="text-[14px] text-muted">
          Planilha com uma linha de títulos. O app reconhece Empresa (ou Nome), Segmento, Cidade, Telefone, Site e Instagram. Empresas com nome repetido ficam de fora.
        </p>
        <div>
          <Button icon={FileUp} onClick={() => input.current?.click()}>
            Escolher arquivo
          </Button>
          <input
            ref={input}
            type="file"
            accept=".csv"
            aria-label="Arquivo CSV"
            className="hidden"
            onChange={(e) => {
              const f = e.target.files?.[0];
              if (f) void load(f);
              e.target.value = "";
            }}
          />
        </div>
        {rows !== null &&
          (rows.length === 0 ? (
            <p className="text-[14px] text-muted">Nenhuma empresa nova na planilha.</p>
          ) : (
            <ul aria-label="Empresas da planilha" className="flex max-h-[320px] flex-col divide-y divide-line overflow-y-auto rounded-lg border border-line">
              {rows.slice(0, IMPORT_LIST_LIMIT).map((r) => (
                <li key={r.name} className="flex flex-col px-3 py-1.5">
                  <span className="text-[14px] font-medium">{r.name}</span>
                  {import_row_line(r) && <span className="text-[12.5px] text-muted">{import_row_line(r)}</span>}
                </li>
              ))}
            </ul>
          ))}
      </div>
      <div className="flex flex-col gap-2 border-t border-line px-6 py-4">
        {error && (
          <p role="alert" className="text-[13.5px] text-error">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" disabled={busy || !rows || rows.length === 0} onClick={() => void run()}>
            {busy ? "Importando…" : `Importar ${rows?.length ?? 0}`}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
