import { CalendarArrowDown } from "lucide-react";
import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { saveDialog } from "../kit/dialogs";
import { today_text } from "../kit/format";
import { extras_ics_save } from "./api";

/** The DTSTAMP form of a moment: UTC, without "-", ":" and the fraction of a second. */
export function ics_stamp(at: Date): string {
  return at.toISOString().replace(/\.\d+Z$/, "Z").replace(/[-:]/g, "");
}

/** "Exportar .ics": the calendar file for another calendar program, with its outcome under the button. */
export function IcsExport() {
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const save = async () => {
    setMessage(null);
    try {
      const path = await saveDialog("Salvar agenda", `quorvelle-agenda-${today_text()}.ics`, "ics", "Agenda (.ics)");
      if (path === null) return;
      const events = await extras_ics_save(path, ics_stamp(new Date()));
      setMessage({ ok: true, text: `${events} evento(s) salvos. Importe o arquivo no Google Agenda, Outlook ou celular.` });
    } catch (e) {
      setMessage({ ok: false, text: error_text(e) });
    }
  };
  return (
    <div className="relative">
      <Button variant="ghost" icon={CalendarArrowDown} title="Arquivo .ics com blocos, prazos, follow-ups e contas, para abrir em outra agenda" onClick={() => void save()}>
        Exportar .ics
      </Button>
      {message && (
        <button
          type="button"
          role="status"
          onClick={() => setMessage(null)}
          className={`absolute right-0 top-full z-10 mt-1 w-72 rounded-md border border-line bg-card p-2 text-left text-[13px] shadow-sm ${message.ok ? "text-ok" : "text-error"}`}
        >
          {message.text}
        </button>
      )}
    </div>
  );
}
