// Before anything leaves the computer: the provider, the request and every read, then "Enviar" or "Cancelar".
import { Send } from "lucide-react";
import { Button } from "../kit/Button";
import { provider_name } from "./bots";
import type { BotPrep } from "./records";

export function ConsentPanel({ prep, request, onSend, onCancel }: { prep: BotPrep; request: string; onSend: () => void; onCancel: () => void }) {
  const p = prep.provider;
  return (
    <div
      role="alertdialog"
      aria-label="Confirmar envio"
      className="flex flex-col gap-2 rounded-lg border border-amber-line bg-amber-bg px-4 py-3 text-[13.5px] text-fg"
    >
      <h3 className="font-medium text-amber-fg">Isto vai sair do seu computador</h3>
      <p>
        Para {provider_name(p?.id ?? "")} ({p?.model ?? ""}): {request} e o que o bot leu:
      </p>
      {prep.reads.length === 0 ? (
        <p className="text-muted">nada além da pergunta</p>
      ) : (
        <ul className="list-disc pl-5 text-muted">
          {prep.reads.map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ul>
      )}
      <div className="flex gap-2">
        <Button variant="primary" icon={Send} onClick={onSend}>
          Enviar
        </Button>
        <Button onClick={onCancel}>Cancelar</Button>
      </div>
    </div>
  );
}
