// The monthly hour package of one client company, shown or edited on the statement form.
import { useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { money_text } from "../../kit/format";
import { Field, input_class } from "../../kit/forms";
import { creport_package_set } from "./api";
import { duration_text } from "./document";
import { type Package, package_args, package_fields } from "./gather";

export function PackageEditor({
  company,
  pkg,
  onChanged,
  onError,
}: {
  company: number;
  pkg: Package | null;
  /** Reloads the packages; called after a successful write. */
  onChanged: () => Promise<void>;
  onError: (text: string | null) => void;
}) {
  const [editing, setEditing] = useState(pkg === null);
  const [hours, setHours] = useState(() => package_fields(pkg).hours);
  const [fee, setFee] = useState(() => package_fields(pkg).fee);

  const open = () => {
    const f = package_fields(pkg);
    setHours(f.hours);
    setFee(f.fee);
    setEditing(true);
  };

  const write = async (removing: boolean) => {
    onError(null);
    const args = package_args(hours, fee, removing);
    if ("error" in args) {
      onError(args.error);
      return;
    }
    try {
      await creport_package_set(company, args.minutes, args.fee);
      await onChanged();
      if (!removing) setEditing(false);
    } catch (e) {
      onError(error_text(e));
    }
  };

  if (pkg && !editing)
    return (
      <div className="flex flex-wrap items-center gap-2 rounded-lg border border-line bg-raised px-3 py-2 text-[14px]">
        <span>
          Pacote: <b>{duration_text(pkg.minutes)} por mês</b>
          {pkg.fee > 0 && ` · ${money_text(pkg.fee)}`}
        </span>
        <span className="ml-auto">
          <Button variant="ghost" onClick={open}>
            Mudar
          </Button>
        </span>
      </div>
    );
  return (
    <fieldset className="flex flex-col gap-3 rounded-lg border border-line p-3">
      <legend className="px-1 text-[13px] font-medium text-muted">Pacote mensal (opcional)</legend>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Horas por mês">
          <input className={input_class} inputMode="decimal" placeholder="20" value={hours} onChange={(e) => setHours(e.target.value)} />
        </Field>
        <Field label="Mensalidade (R$)">
          <input className={input_class} inputMode="decimal" placeholder="2.000,00" value={fee} onChange={(e) => setFee(e.target.value)} />
        </Field>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Button onClick={() => void write(false)}>Salvar pacote</Button>
        {pkg && (
          <Button variant="ghost" onClick={() => void write(true)}>
            Tirar pacote
          </Button>
        )}
      </div>
      {!pkg && <p className="text-[12.5px] text-faint">Sem pacote, o extrato mostra só as horas e os pagamentos do mês.</p>}
    </fieldset>
  );
}
