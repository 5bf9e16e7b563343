// "Versões": what a document looked like each time it was sent, accepted, signed or issued.
import { Printer } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Dialog } from "../kit/forms";
import { money_text } from "../kit/format";
import { doc_versions } from "./api";
import { type DocVersion, version_doc, version_note, version_total } from "./desk";
import { doc_label, doc_page_html } from "./page/page";
import { doc_sheet_preview } from "./page/SheetPreview";
import { doc_print } from "./page/print";
import type { Doc, DocBrand } from "./page/types";

export function VersionsDialog({ doc, brand, onClose }: { doc: Doc; brand: DocBrand; onClose: () => void }) {
  const [versions, setVersions] = useState<DocVersion[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    if (doc.id === null) return;
    doc_versions(doc.id).then(
      (list) => {
        if (!live) return;
        setVersions(list);
        setChosen(list.length ? 0 : null);
      },
      (e) => live && setError(error_text(e)),
    );
    return () => {
      live = false;
    };
  }, [doc.id]);

  const picked = chosen !== null && versions ? versions[chosen] : null;
  const shown = useMemo(() => (picked ? version_doc(doc, picked) : null), [doc, picked]);
  const html = useMemo(() => (shown ? doc_page_html(shown, brand) : ""), [shown, brand]);

  return (
    <Dialog label={`Versões · ${doc_label(doc)}`} onClose={onClose} outsideCloses width={1080}>
      <div className="flex min-h-[560px] gap-5 p-6">
        <div className="flex w-[300px] shrink-0 flex-col gap-2">
          {error ? (
            <p role="alert" className="text-[14px] text-error">
              {error}
            </p>
          ) : versions === null ? (
            <p className="text-[14px] text-muted">Carregando…</p>
          ) : versions.length === 0 ? (
            <p className="text-[14px] leading-relaxed text-muted">
              Nenhuma versão guardada ainda. A versão fica guardada quando o documento é enviado, aceito, assinado ou emitido.
            </p>
          ) : (
            <ul aria-label="Versões guardadas" className="flex flex-col gap-1.5">
              {versions.map((v, i) => (
                <li key={`${v.version}-${i}`}>
                  <button
                    type="button"
                    aria-pressed={chosen === i}
                    onClick={() => setChosen(i)}
                    className={`flex w-full flex-col gap-0.5 rounded-md border px-3 py-2 text-left ${chosen === i ? "border-accent bg-accent-soft" : "border-line hover:bg-raised"}`}
                  >
                    <span className="text-[14px] font-medium">Versão {v.version}</span>
                    <span className="text-[12.5px] text-muted">{version_note(v.note)}</span>
                    <span className="font-mono text-[12.5px] text-faint">{money_text(version_total(v))}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          {picked === null ? (
            <p className="text-[14px] text-muted">Escolha uma versão.</p>
          ) : shown === null ? (
            <p className="text-[14px] text-muted">Esta versão ficou guardada de um jeito que não dá para ler.</p>
          ) : (
            <>
              <div>
                <Button icon={Printer} onClick={() => doc_print(html)}>
                  PDF desta versão
                </Button>
              </div>
              {doc_sheet_preview(html, "h-[620px] rounded-md bg-raised p-4")}
            </>
          )}
        </div>
      </div>
    </Dialog>
  );
}
