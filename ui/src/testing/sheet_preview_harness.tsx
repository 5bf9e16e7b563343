// A page of its own for the browser test of the sheet preview: a document page drawn with the
// page builder, and a page that carries a script, each in its own preview.
import { createRoot } from "react-dom/client";
import { doc_page_html, doc_sheet_preview, type Doc } from "../docs/page";

const doc: Doc = {
  id: 1,
  scope: "personal",
  kind: "proposta",
  number: 7,
  title: "Site novo",
  status: "rascunho",
  companyId: null,
  contactId: null,
  opportunityId: null,
  clientName: "Padaria <script>window.parent.__ran = 'name'</script>",
  clientDoc: "",
  items: [{ name: "Site", qty: 1, value: 300000 }],
  body: "",
  validDays: 15,
  payment: "Pix",
  account: "",
  version: 1,
  issuedAt: "2026-03-10",
  sentAt: null,
  closedAt: null,
  receiptOf: null,
  installments: [],
  updatedAt: "",
};

const scripted = "<!doctype html><html><body><p id='p'>antes</p><script>document.getElementById('p').textContent = 'rodou'; try { window.parent.__ran = 'script'; } catch (e) {}</script></body></html>";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <div style={{ display: "flex", gap: 24 }}>
      <div id="doc" style={{ width: 600, height: 700 }}>
        {doc_sheet_preview(doc_page_html(doc, { name: "Ana Design" }, "Marina"), "h-full")}
      </div>
      <div id="scripted" style={{ width: 300, height: 400 }}>
        {doc_sheet_preview(scripted, "h-full")}
      </div>
    </div>,
  );
}
