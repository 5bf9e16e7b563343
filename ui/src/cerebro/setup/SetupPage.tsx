import { ArrowLeft, ArrowRight, Check, FolderOpen, FolderSearch, Plus, Sparkles, X } from "lucide-react";
import { type ReactNode, useEffect, useId, useRef, useState } from "react";
import { command_call, error_text } from "../../bridge/command";
import { Badge } from "../../kit/Badge";
import { Button } from "../../kit/Button";
import { folderDialog } from "../../kit/dialogs";
import { art_src } from "../../kit/pictures";
import { useTheme } from "../../kit/theme";
import { NOTES_FOLDER_NAME, proposed_notes_folder } from "../../store/notes_folder";
import { setting_write, usePageStore } from "../../store/page_store";
import { type SetupMode, STEP_NAMES, type VaultCheck, check_line, connect_label, setup_mode, starter_create, step_chip, step_complete } from "./setup_logic";
import { AREAS, AREAS_INITIAL, type AreaId, type StarterAnswers, org_add, org_remove, preview_root, preview_tree } from "./starter";

const PICK_TITLE = "Escolha a pasta";
const FIELD = "h-10 min-w-0 flex-1 rounded-md border border-line-strong bg-raised px-3 text-[14px] outline-none focus:border-accent";

/** The set-up page of `/cerebro`: create a new knowledge base or connect a folder that exists. */
export function SetupPage({ modo, vault, onDone }: { modo: string | null; vault: string; onDone: () => void }) {
  const [mode, setMode] = useState<SetupMode>(() => setup_mode(modo));
  useEffect(() => setMode(setup_mode(modo)), [modo]);
  const title = mode === "create" && vault !== "" ? "Sua base de conhecimento está pronta." : "Monte sua base de conhecimento";
  return (
    <div className="min-h-full">
      <Banner title={title} />
      <div className="mx-auto w-full max-w-[1200px] px-8 pt-8 pb-12">
        {mode === "choose" && <Choose onPick={setMode} />}
        {mode === "connect" && <Connect onBack={() => setMode("choose")} onDone={onDone} />}
        {mode === "create" && <Wizard onBack={() => setMode("choose")} onDone={onDone} />}
      </div>
    </div>
  );
}

function Banner({ title }: { title: string }) {
  const theme = useTheme();
  return (
    <header className="relative overflow-hidden border-b border-line">
      <img src={art_src(4, theme)} alt="" draggable={false} className="anim-fade absolute inset-0 size-full object-cover" />
      <div
        className="absolute inset-0"
        style={{
          background:
            "linear-gradient(to right, var(--t-bg) 0%, color-mix(in srgb, var(--t-bg) 90%, transparent) 42%, color-mix(in srgb, var(--t-bg) 30%, transparent) 72%, transparent 100%)",
        }}
      />
      <div className="relative mx-auto max-w-[1200px] px-8 pt-12 pb-10">
        <div className="anim-rise">
          <Badge>Conhecimento</Badge>
        </div>
        <h1 className="anim-rise mt-3 font-serif text-[40px] leading-tight" style={{ animationDelay: "0.05s" }}>
          {title}
        </h1>
        <p className="anim-rise mt-2 max-w-[40rem] text-[16px] text-muted" style={{ animationDelay: "0.1s" }}>
          Um lugar fora da cabeça para o que você sabe, decide e precisa lembrar. O Quorvelle monta a estrutura com você em quatro passos.
        </p>
      </div>
    </header>
  );
}

function Choose({ onPick }: { onPick: (mode: SetupMode) => void }) {
  const cards: Array<{ mode: SetupMode; icon: typeof Sparkles; title: string; text: string }> = [
    {
      mode: "create",
      icon: Sparkles,
      title: "Criar minha base de conhecimento",
      text: "Responda quatro perguntas. O Quorvelle cria as pastas, um guia de onde guardar cada coisa, modelos de nota e exemplos ligados entre si.",
    },
    {
      mode: "connect",
      icon: FolderOpen,
      title: "Já tenho uma",
      text: "Conecte a sua pasta de notas .md, inclusive um cofre do Obsidian. Os arquivos ficam onde estão; o Quorvelle lê e escreve neles.",
    },
  ];
  return (
    <div className="grid gap-4 md:grid-cols-2">
      {cards.map((c, i) => (
        <section
          key={c.mode}
          aria-label={c.title}
          className="anim-rise flex flex-col gap-3 rounded-xl border border-line-strong bg-card p-6"
          style={{ animationDelay: `${0.1 + i * 0.05}s` }}
        >
          <span className="flex size-11 items-center justify-center rounded-lg bg-accent-soft text-link">
            <c.icon size={20} aria-hidden />
          </span>
          <h2 className="font-serif text-[24px] leading-snug">{c.title}</h2>
          <p className="flex-1 text-[14.5px] leading-relaxed text-muted">{c.text}</p>
          <div>
            <Button variant={i === 0 ? "primary" : "secondary"} onClick={() => onPick(c.mode)}>
              Começar
              <ArrowRight size={16} aria-hidden />
            </Button>
          </div>
        </section>
      ))}
    </div>
  );
}

function Card({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <section aria-label={label} className="anim-rise rounded-xl border border-line-strong bg-card p-6">
      {children}
    </section>
  );
}

function Line({ text, ok }: { text: string | null; ok: boolean }) {
  if (text === null) return null;
  return (
    <p role={ok ? "status" : "alert"} className={`mt-2 text-[13.5px] ${ok ? "text-ok" : "text-error"}`}>
      {text}
    </p>
  );
}

function Connect({ onBack, onDone }: { onBack: () => void; onDone: () => void }) {
  const [path, setPath] = useState("");
  const [check, setCheck] = useState<VaultCheck | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const current = useRef(path);
  current.current = path;

  const run_check = async (p: string) => {
    setCheck(null);
    setFailure(null);
    try {
      const answer = await command_call<VaultCheck>("vault_check", { path: p });
      if (current.current === p) setCheck(answer);
    } catch (e) {
      if (current.current === p) setFailure(error_text(e));
    }
  };
  const pick = async () => {
    let chosen: string | null;
    try {
      chosen = await folderDialog(PICK_TITLE);
    } catch (e) {
      setCheck(null);
      setFailure(error_text(e));
      return;
    }
    if (chosen === null) return;
    setPath(chosen);
    current.current = chosen;
    void run_check(chosen);
  };
  // A failed write leaves the setting as it was; the form stays.
  const save = () => void setting_write("vault.path", path.trim()).then(onDone, () => {});
  const line = check ? check_line(check) : null;

  return (
    <Card label="Conectar as notas que você já tem">
      <h2 className="font-serif text-[26px] leading-snug">Conectar as notas que você já tem</h2>
      <p className="mt-1.5 max-w-[46rem] text-[14.5px] leading-relaxed text-muted">
        Aponte para a sua pasta de notas .md. Vindo do Obsidian? Escolha a pasta do cofre. Nada é copiado nem convertido: o Quorvelle lê e escreve os mesmos arquivos .md.
      </p>
      <div className="mt-5 flex flex-wrap gap-2">
        <input
          aria-label="Pasta das notas"
          className={`${FIELD} font-mono`}
          placeholder="/home/voce/Documents/vault"
          value={path}
          spellCheck={false}
          onChange={(e) => {
            setPath(e.target.value);
            setCheck(null);
            setFailure(null);
          }}
        />
        <Button icon={FolderOpen} onClick={() => void pick()}>
          Escolher
        </Button>
        <Button icon={FolderSearch} onClick={() => void run_check(path)}>
          Verificar
        </Button>
      </div>
      {line && <Line text={line.text} ok={line.ok} />}
      <Line text={failure} ok={false} />
      <div className="mt-6 flex flex-wrap justify-between gap-2">
        <Button variant="ghost" icon={ArrowLeft} onClick={onBack}>
          Voltar
        </Button>
        <Button variant="primary" icon={Check} onClick={save}>
          {connect_label(check)}
        </Button>
      </div>
    </Card>
  );
}

function Wizard({ onBack, onDone }: { onBack: () => void; onDone: () => void }) {
  const store = usePageStore();
  const [step, setStep] = useState(0);
  const [name, setName] = useState("");
  const [role, setRole] = useState("");
  const [areas, setAreas] = useState<AreaId[]>(AREAS_INITIAL);
  // Until the user edits it, the list follows the store's organizations that are not archived.
  const [orgs, setOrgs] = useState<string[] | null>(null);
  const [orgField, setOrgField] = useState("");
  const [root, setRoot] = useState("");
  const rootId = useId();
  const rootTouched = useRef(false);
  const [rootMessage, setRootMessage] = useState<string | null>(null);
  const [createMessage, setCreateMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const rootNow = useRef(root);
  rootNow.current = root;

  useEffect(() => {
    let live = true;
    void proposed_notes_folder().then((p) => {
      if (live && p !== null && !rootTouched.current) setRoot(p);
    });
    return () => {
      live = false;
    };
  }, []);

  const orgList = orgs ?? store.orgs.filter((o) => !o.archived).map((o) => o.name);
  const answers: StarterAnswers = { name, role, areas, orgs: orgList, root };
  const complete = step_complete(step, answers);

  const check_root = async (r: string) => {
    try {
      await command_call("brain_check_root", { root: r });
      if (rootNow.current === r) setRootMessage(null);
    } catch (e) {
      if (rootNow.current === r) setRootMessage(error_text(e));
    }
  };
  const pick = async () => {
    let chosen: string | null;
    try {
      chosen = await folderDialog(PICK_TITLE);
    } catch (e) {
      setRootMessage(error_text(e));
      return;
    }
    if (chosen === null) return;
    rootTouched.current = true;
    setCreateMessage(null);
    setRoot(chosen);
    rootNow.current = chosen;
    void check_root(chosen);
  };
  const add_org = () => {
    setOrgs(org_add(orgList, orgField));
    setOrgField("");
  };
  const create = async () => {
    if (busy || !complete) return;
    setBusy(true);
    setCreateMessage(null);
    const failed = await starter_create(answers, store.orgs);
    setBusy(false);
    if (failed === null) onDone();
    else setCreateMessage(failed);
  };
  const back = () => (step === 0 ? onBack() : setStep(step - 1));

  return (
    // The preview goes beside the card only where the card keeps room for its widest button.
    <div className="grid items-start gap-5 xl:grid-cols-[minmax(0,1fr)_340px]">
      <Card label="Criar minha base de conhecimento">
        <ol className="flex flex-wrap gap-2" aria-label="Passos">
          {STEP_NAMES.map((label, i) => {
            const state = step_chip(i, step);
            return (
              <li
                key={label}
                aria-current={state === "current" ? "step" : undefined}
                className={`inline-flex items-center gap-2 rounded-full px-3 py-1 text-[13px] ${
                  state === "current" ? "bg-accent text-on-accent" : state === "done" ? "bg-accent-soft text-link" : "bg-raised text-faint"
                }`}
              >
                <span className="font-mono text-[12px]">{state === "done" ? <Check size={13} aria-label="feito" /> : String(i + 1).padStart(2, "0")}</span>
                {label}
              </li>
            );
          })}
        </ol>

        <div className="mt-6 min-h-[260px]">
          {step === 0 && (
            <Step title="Primeiro, quem é você?" line="Vira a primeira linha da sua base, para você (e o Quorvelle) lembrarem do contexto.">
              <Field label="Seu nome">
                <input autoFocus className={FIELD} placeholder="Ana Souza" value={name} onChange={(e) => setName(e.target.value)} />
              </Field>
              <Field label="O que você faz, em uma frase (opcional)">
                <input className={FIELD} placeholder="Designer freelancer e estudante de arquitetura" value={role} onChange={(e) => setRole(e.target.value)} />
              </Field>
            </Step>
          )}
          {step === 1 && (
            <Step title="Para que vai usar?" line="Escolha quantas quiser. Cada escolha cria as pastas certas; dá para criar outras depois.">
              <div className="grid gap-2.5 sm:grid-cols-2">
                {AREAS.map((a) => {
                  const on = areas.includes(a.id);
                  return (
                    <button
                      key={a.id}
                      type="button"
                      aria-pressed={on}
                      onClick={() => setAreas(on ? areas.filter((x) => x !== a.id) : AREAS.map((x) => x.id).filter((x) => x === a.id || areas.includes(x)))}
                      className={`flex items-start gap-3 rounded-lg border p-3.5 text-left transition-colors ${
                        on ? "border-accent bg-accent-soft" : "border-line-strong bg-card hover:bg-hover"
                      }`}
                    >
                      <span
                        className={`mt-0.5 flex size-5 shrink-0 items-center justify-center rounded-sm border ${on ? "border-accent bg-accent text-on-accent" : "border-line-strong"}`}
                        aria-hidden
                      >
                        {on && <Check size={13} />}
                      </span>
                      <span className="flex flex-col">
                        <span className="text-[14.5px] font-semibold">{a.label}</span>
                        <span className="text-[13px] text-muted">{a.hint}</span>
                      </span>
                    </button>
                  );
                })}
              </div>
            </Step>
          )}
          {step === 2 && (
            <Step
              title="Onde você atua?"
              line="Empresas, clientes fixos ou projetos grandes. Cada um ganha uma pasta na base e um escopo no Quorvelle. Pode pular."
            >
              <div className="flex flex-wrap gap-2">
                <input
                  aria-label="Empresa, cliente ou projeto"
                  className={FIELD}
                  placeholder="Ex.: Estúdio Aurora"
                  value={orgField}
                  onChange={(e) => setOrgField(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") add_org();
                  }}
                />
                <Button icon={Plus} onClick={add_org}>
                  Adicionar
                </Button>
              </div>
              {orgList.length === 0 ? (
                <p className="text-[13.5px] text-faint">Nenhuma ainda. Sem problema: a base ganha um "Primeiro projeto" de exemplo.</p>
              ) : (
                <ul className="flex flex-wrap gap-2" aria-label="Onde atua">
                  {orgList.map((o) => (
                    <li key={o} className="inline-flex max-w-full items-center gap-1 rounded-full bg-accent-soft py-1 pr-1 pl-3 text-[13.5px] text-link">
                      <span className="truncate">{o}</span>
                      <button
                        type="button"
                        aria-label={`Remover ${o}`}
                        onClick={() => setOrgs(org_remove(orgList, o))}
                        className="flex size-6 shrink-0 items-center justify-center rounded-full hover:bg-hover"
                      >
                        <X size={13} aria-hidden />
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </Step>
          )}
          {step === 3 && (
            <Step
              title="Onde salvar?"
              line="Uma pasta comum no seu computador, com arquivos de texto (.md). São seus: abrem em qualquer editor e, se um dia sair do Quorvelle, você leva a pasta."
            >
              <label htmlFor={rootId} className="-mb-2.5 text-[13.5px] font-medium">
                Pasta da base
              </label>
              <div className="flex flex-wrap gap-2">
                <input
                  id={rootId}
                  className={`${FIELD} font-mono`}
                  placeholder={`/home/voce/Documentos/${NOTES_FOLDER_NAME}`}
                  value={root}
                  spellCheck={false}
                  onChange={(e) => {
                    rootTouched.current = true;
                    setRoot(e.target.value);
                    setRootMessage(null);
                    setCreateMessage(null);
                  }}
                  onBlur={() => void check_root(root)}
                />
                <Button icon={FolderOpen} onClick={() => void pick()}>
                  Escolher
                </Button>
              </div>
              <Line text={rootMessage} ok={false} />
              {createMessage !== rootMessage && <Line text={createMessage} ok={false} />}
            </Step>
          )}
        </div>

        <div className="mt-6 flex flex-wrap justify-between gap-2">
          <Button variant="ghost" icon={ArrowLeft} onClick={back}>
            Voltar
          </Button>
          {step < 3 ? (
            <Button variant="primary" disabled={!complete} onClick={() => setStep(step + 1)}>
              Continuar
              <ArrowRight size={16} aria-hidden />
            </Button>
          ) : (
            <Button variant="primary" icon={Sparkles} disabled={!complete || busy} onClick={() => void create()}>
              {busy ? "Criando…" : "Criar minha base de conhecimento"}
            </Button>
          )}
        </div>
      </Card>
      <Preview root={root} areas={areas} />
    </div>
  );
}

function Step({ title, line, children }: { title: string; line: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-4">
      <div>
        <h2 className="font-serif text-[26px] leading-snug">{title}</h2>
        <p className="mt-1 text-[14.5px] leading-relaxed text-muted">{line}</p>
      </div>
      {children}
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1.5">
      <span className="text-[13.5px] font-medium">{label}</span>
      <span className="flex">{children}</span>
    </label>
  );
}

function Preview({ root, areas }: { root: string; areas: readonly AreaId[] }) {
  return (
    <aside aria-label="Prévia" className="anim-rise rounded-xl border border-line bg-panel p-5" style={{ animationDelay: "0.05s" }}>
      <p className="font-mono text-[11px] tracking-[0.18em] text-link uppercase">Prévia</p>
      <ul className="mt-3 font-mono text-[13px] leading-[1.75]">
        <li className="font-semibold break-all">{preview_root(root)}</li>
        {preview_tree(areas).map((l) => (
          <li key={`${l.depth}-${l.label}-${l.tip ?? ""}`} title={l.tip} style={{ paddingLeft: `${(l.depth + 1) * 16}px` }} className={l.tip ? "cursor-help" : "text-muted"}>
            {l.label}
          </li>
        ))}
      </ul>
      <p className="mt-4 border-t border-line pt-3 text-[13px] text-muted">Mais modelos de nota, uma nota do dia e um projeto de exemplo, todos ligados entre si.</p>
    </aside>
  );
}
