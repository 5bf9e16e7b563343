import { Check, Copy, Printer } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { folderDialog } from "../kit/dialogs";
import { ConfirmDialog, Dialog, input_class } from "../kit/forms";
import { print_html } from "../kit/print";
import { type CloudFolder, WIZARD_PARTS, WIZARD_TITLES, key_confirmed, key_groups, key_print_html, passwordStrength } from "./cloud_logic";

const BAR_TONES = ["", "bg-[#B3261E]", "bg-[#D9A21B]", "bg-ok"];

/** The four steps that turn cloud backups on: folder, password, recovery key, first verified backup. */
export function CloudSetupWizard({ onClose, onDone }: { onClose: () => void; onDone: (text: string) => void }) {
  const [step, setStep] = useState<1 | 2 | 3 | 4>(1);
  const [found, setFound] = useState<CloudFolder[]>([]);
  // A detected folder's path, or null for the folder typed (or picked) by hand.
  const [choice, setChoice] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const typedField = useRef<HTMLInputElement>(null);
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [key, setKey] = useState("");
  const [second, setSecond] = useState("");
  const [seventh, setSeventh] = useState("");
  const [kept, setKept] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [firstFile, setFirstFile] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    let live = true;
    void command_call<CloudFolder[]>("cloud_detect").then(
      (list) => {
        if (!live || !Array.isArray(list)) return;
        setFound(list);
        if (list.length > 0) setChoice((c) => c ?? list[0].path);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  const folder = choice ?? typed.trim();
  const hand_type = (text: string) => {
    setTyped(text);
    setChoice(null);
    setError(null);
  };
  // A browser tab has no system folder window: the refusal points at the field beside it.
  const pick = () =>
    void folderDialog("Pasta sincronizada com a nuvem").then(
      (f) => {
        if (f === null) return;
        if (found.some((d) => d.path === f)) setChoice(f);
        else hand_type(f);
      },
      (e) => {
        setChoice(null);
        setError(error_text(e));
        typedField.current?.focus();
      },
    );
  const first_backup = () =>
    run(async () => {
      const w = await command_call<{ file: string }>("cloud_backup_now");
      await command_call("cloud_verify", { file: w.file });
      await command_call("cloud_set", { enabled: true, everyHours: 4, onClose: true, folder: null });
      setFirstFile(w.file);
    });

  const confirmed = key_confirmed(key, second, seventh, kept);
  // While the question is open, its own Escape answers it; the wizard's stays put.
  const close = () => {
    if (leaving) return;
    if (step === 3 && !confirmed) setLeaving(true);
    else onClose();
  };
  const strength = passwordStrength(password);
  const groups = key_groups(key);

  return (
    <Dialog label="Ligar o backup na nuvem" onClose={close} wide title={WIZARD_TITLES[step - 1]}>
      <div className="flex flex-col gap-4 px-6 py-5">
        <p className="font-mono text-[11px] tracking-[0.18em] text-muted">BACKUP NA NUVEM · PASSO {step} DE 4</p>
        <ol aria-label="Passos" className="grid grid-cols-4 gap-2">
          {WIZARD_PARTS.map((name, i) => {
            const n = i + 1;
            return (
              <li
                key={name}
                aria-current={n === step ? "step" : undefined}
                className={`border-t-2 pt-1.5 text-[12px] ${n < step ? "border-ok text-ok" : n === step ? "border-accent font-semibold text-fg" : "border-line text-faint"}`}
              >
                {n} · {name}
              </li>
            );
          })}
        </ol>
        {error && (
          <p role="alert" className="text-[13.5px] text-error">
            {error}
          </p>
        )}
        {step === 1 && (
          <>
            <p className="text-[14px] text-muted">
              Escolha uma pasta que o programa da sua nuvem já sincroniza. O Quorvelle cria uma pasta "Quorvelle" dentro dela.
            </p>
            <div role="radiogroup" aria-label="Pasta" className="flex flex-col gap-2">
              {found.length === 0 && (
                <p className="text-[13.5px]">Não achei OneDrive, Google Drive nem Dropbox neste computador. Escolha a pasta à mão.</p>
              )}
              {found.map((f) => (
                <label key={f.path} className="flex items-center gap-3 rounded-md border border-line bg-raised px-3 py-2.5">
                  <input type="radio" name="cloud-folder" checked={choice === f.path} onChange={() => setChoice(f.path)} aria-label={f.name} />
                  <span className="flex min-w-0 flex-col">
                    <span className="text-[14px] font-medium">{f.name}</span>
                    <span className="truncate font-mono text-[12px] text-muted">{f.path}</span>
                  </span>
                </label>
              ))}
              <div className="flex flex-wrap items-center gap-3 rounded-md border border-line bg-raised px-3 py-2.5">
                <input
                  type="radio"
                  name="cloud-folder"
                  checked={choice === null}
                  onChange={() => {
                    setChoice(null);
                    typedField.current?.focus();
                  }}
                  aria-label="Pasta escolhida à mão"
                />
                <label className="flex min-w-0 flex-1 basis-64 flex-col gap-1 text-[13px] font-medium">
                  Pasta escolhida à mão
                  <input
                    ref={typedField}
                    className={`${input_class} font-mono`}
                    placeholder="/home/voce/Nuvem"
                    spellCheck={false}
                    value={typed}
                    onFocus={() => setChoice(null)}
                    onChange={(e) => hand_type(e.target.value)}
                  />
                </label>
                <Button onClick={pick}>Outra pasta…</Button>
              </div>
            </div>
            <div className="flex justify-end gap-2">
              <Button variant="primary" disabled={folder === ""} onClick={() => setStep(2)}>
                Continuar
              </Button>
            </div>
          </>
        )}
        {step === 2 && (
          <>
            <p className="text-[14px] text-muted">
              Esta senha tranca os backups. Use uma frase que você lembre; ela não fica guardada em lugar nenhum. No próximo passo você recebe uma
              chave de recuperação para o caso de esquecer.
            </p>
            <label className="flex flex-col gap-1.5 text-[13px] font-medium">
              Senha
              <input type="password" autoFocus className={input_class} value={password} onChange={(e) => setPassword(e.target.value)} autoComplete="off" />
            </label>
            <label className="flex flex-col gap-1.5 text-[13px] font-medium">
              Repita a senha
              <input type="password" className={input_class} value={repeat} onChange={(e) => setRepeat(e.target.value)} autoComplete="off" />
            </label>
            <div className="flex flex-col gap-1.5">
              <div className="grid grid-cols-3 gap-1.5" aria-hidden>
                {[1, 2, 3].map((b) => (
                  <span key={b} className={`h-1.5 rounded-full ${b <= strength.level ? BAR_TONES[strength.level] : "bg-line"}`} />
                ))}
              </div>
              <p className="text-[13px] text-muted">Senha {strength.text}</p>
            </div>
            <div className="flex justify-between gap-2">
              <Button onClick={() => setStep(1)}>Voltar</Button>
              <Button
                variant="primary"
                disabled={busy || strength.level === 0 || repeat === ""}
                onClick={() => {
                  if (password !== repeat) {
                    setError("as senhas não são iguais");
                    return;
                  }
                  void run(async () => {
                    const k = await command_call<string>("cloud_setup", { folder, password });
                    setKey(k);
                    setPassword("");
                    setRepeat("");
                    setStep(3);
                  });
                }}
              >
                {busy ? "Criando a chave…" : "Criar a chave"}
              </Button>
            </div>
          </>
        )}
        {step === 3 && (
          <>
            <p className="text-[14px] text-muted">
              Se você esquecer a senha, esta chave é o único jeito de abrir os backups. Ninguém mais tem uma cópia, nem o Quorvelle. Guarde fora deste
              computador: impressa, num gerenciador de senhas ou numa foto no celular.
            </p>
            <ol aria-label="Chave de recuperação" className="grid grid-cols-4 gap-2 rounded-md border border-line bg-raised p-4 font-mono text-[17px]">
              {groups.map((g, i) => (
                <li key={i} className="text-center" title={`${i + 1}º grupo`}>
                  {g}
                </li>
              ))}
            </ol>
            <div className="flex gap-2">
              <Button icon={copied ? Check : Copy} onClick={() => void clipboard_write(key).then(() => setCopied(true), () => {})}>
                Copiar
              </Button>
              <Button icon={Printer} onClick={() => print_html(key_print_html(key))}>
                Imprimir ou salvar em PDF
              </Button>
            </div>
            <p className="text-[13.5px] font-medium">Confira: digite o 2º e o 7º grupo</p>
            <div className="flex gap-3">
              {[
                ["2º grupo", second, setSecond] as const,
                ["7º grupo", seventh, setSeventh] as const,
              ].map(([label, value, set]) => (
                <label key={label} className="flex w-32 flex-col gap-1.5 text-[13px] font-medium">
                  {label}
                  <input className={`${input_class} font-mono uppercase`} maxLength={8} value={value} onChange={(e) => set(e.target.value)} />
                </label>
              ))}
            </div>
            <label className="flex items-center gap-2 text-[13.5px]">
              <input type="checkbox" checked={kept} onChange={(e) => setKept(e.target.checked)} /> Guardei a chave fora deste computador
            </label>
            <div className="flex justify-end">
              <Button
                variant="primary"
                disabled={!confirmed}
                onClick={() => {
                  setStep(4);
                  void first_backup();
                }}
              >
                Fazer o primeiro backup
              </Button>
            </div>
          </>
        )}
        {step === 4 && (
          <>
            <p className="text-[14px] text-muted">
              O Quorvelle faz uma cópia do banco, tranca com a sua chave, grava na pasta e abre de novo para conferir que a restauração funciona.
              A pasta das notas não vai no backup: guarde-a à parte.
            </p>
            {firstFile === null ? (
              busy ? (
                <p role="status" className="text-[14px] font-medium">
                  Gravando e conferindo…
                </p>
              ) : (
                error !== null && (
                  <div className="flex justify-end">
                    <Button variant="primary" onClick={() => void first_backup()}>
                      Tentar de novo
                    </Button>
                  </div>
                )
              )
            ) : (
              <>
                <p role="status" className="text-[15px] font-semibold text-ok">
                  Primeiro backup feito e conferido.
                </p>
                <p className="text-[13.5px]">
                  O arquivo {firstFile} está na pasta e abre com a sua chave. A partir de agora o Quorvelle grava a cada 4 horas e ao fechar, só quando
                  algo mudou. Dá para mudar isso em Configurações.
                </p>
                <div className="flex justify-end">
                  <Button variant="primary" onClick={() => onDone("Backup na nuvem ligado: primeiro backup feito e conferido.")}>
                    Concluir
                  </Button>
                </div>
              </>
            )}
          </>
        )}
      </div>
      {leaving &&
        createPortal(
          <ConfirmDialog
            label="Fechar mesmo assim?"
            text="A chave de recuperação não vai aparecer de novo."
            cancelLabel="Voltar para a chave"
            confirmLabel="Fechar mesmo assim"
            onCancel={() => setLeaving(false)}
            onConfirm={onClose}
          />,
          document.body,
        )}
    </Dialog>
  );
}
