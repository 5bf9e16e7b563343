// Form pieces every screen's dialogs share: fields, inputs and the modal frame.
import { X } from "lucide-react";
import { type ReactNode, useState } from "react";
import { Button } from "./Button";
import { Modal } from "./modal";

export const field_base = "rounded-md border border-line-strong bg-card px-3 text-[14px] text-fg placeholder:text-faint focus:border-accent";
export const input_class = `${field_base} h-10 w-full`;
export const area_class =
  "w-full rounded-md border border-line-strong bg-card px-3 py-2 text-[14px] leading-relaxed text-fg placeholder:text-faint focus:border-accent";
export const icon_button =
  "flex size-8 shrink-0 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg disabled:opacity-35 disabled:hover:bg-transparent";

export function Field({ label, children, hint }: { label: string; children: ReactNode; hint?: ReactNode }) {
  return (
    <label className="flex min-w-0 flex-col gap-1.5">
      <span className="text-[13px] font-medium text-muted">{label}</span>
      {children}
      {hint && <span className="text-[12.5px] text-faint">{hint}</span>}
    </label>
  );
}

/**
 * A modal over the frame: Escape and the X call `onClose`, which decides whether it closes. While
 * `unsaved` (the user typed something not saved yet), Escape, the X and a click outside first ask
 * "Descartar o que foi digitado?"; the dialog's own buttons decide for themselves.
 */
export function Dialog({
  label,
  onClose,
  children,
  wide,
  title,
  outsideCloses,
  width,
  unsaved,
}: {
  label: string;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  /** What the header shows when it differs from the accessible label. */
  title?: ReactNode;
  /** A click on the backdrop closes too. */
  outsideCloses?: boolean;
  /** A width of its own in pixels, in place of the two standard ones. */
  width?: number;
  /** Typed text would be lost by closing: ask first. */
  unsaved?: boolean;
}) {
  const [asking, setAsking] = useState(false);
  const leave = () => (unsaved ? setAsking(true) : onClose());
  return (
    <Modal
      label={label}
      onClose={leave}
      onBackdrop={outsideCloses ? leave : undefined}
      className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto bg-backdrop py-[6vh]"
    >
      <div
        style={width ? { maxWidth: width } : undefined}
        className={`anim-rise w-full ${wide ? "max-w-[820px]" : "max-w-[560px]"} mx-6 rounded-xl border border-line-strong bg-card shadow-xl`}
      >
        <div className="flex items-center justify-between gap-3 border-b border-line px-6 py-4" data-dialog-head="">
          <h2 className="font-serif text-[20px]">{title ?? label}</h2>
          <button type="button" onClick={leave} aria-label="Fechar" title="Fechar" className={icon_button}>
            <X size={16} aria-hidden />
          </button>
        </div>
        {children}
      </div>
      {asking && (
        <ConfirmDialog
          label="Descartar o que foi digitado?"
          text="O que você escreveu nesta janela ainda não foi salvo e se perde ao fechar."
          confirmLabel="Descartar"
          cancelLabel="Continuar editando"
          onConfirm={() => {
            setAsking(false);
            onClose();
          }}
          onCancel={() => setAsking(false)}
        />
      )}
    </Modal>
  );
}

/**
 * A question before a step that cannot be undone, in the kit's dialog: `cancelLabel` has the
 * keyboard's place first, so Enter alone never confirms; Escape and the X cancel.
 */
export function ConfirmDialog({
  label,
  text,
  confirmLabel,
  cancelLabel,
  onConfirm,
  onCancel,
}: {
  label: string;
  text: ReactNode;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <Dialog label={label} onClose={onCancel} width={460}>
      <div className="flex flex-col gap-4 px-6 py-5">
        <p className="text-[14px] leading-relaxed text-muted">{text}</p>
        <div className="flex flex-wrap justify-end gap-2">
          <Button onClick={onCancel}>{cancelLabel}</Button>
          <Button variant="primary" onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
