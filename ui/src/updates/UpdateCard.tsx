import { Download, ExternalLink, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { shell_version } from "../bridge/shell";
import { Button } from "../kit/Button";
import { SettingsCard } from "../kit/SettingsCard";
import { useHolder } from "../store/holder";
import { setting_write, usePageStore } from "../store/page_store";
import { ReleaseNotesList } from "./UpdateBanner";
import { UpdateInstallState, UpdateStatus, progress_percent, update_check_run, update_install_run, update_probe, whats_new_open } from "./updates";

type Check = "idle" | "checking" | "none" | "error";

function Installed({ version }: { version: string }) {
  return (
    <p className="text-[14px]">
      Versão instalada: <strong className="font-mono">{version || "—"}</strong>
    </p>
  );
}

/** "Atualizações" on the settings screen: the running version, the check and the install. */
export function UpdateCard() {
  const status = useHolder(UpdateStatus);
  const install = useHolder(UpdateInstallState);
  const settings = usePageStore().settings;
  const [installed] = useState(() => shell_version());
  const [probed, setProbed] = useState<string | null>(null);
  const [check, setCheck] = useState<Check>("idle");
  const [checkError, setCheckError] = useState("");
  const [githubError, setGithubError] = useState("");
  const channel = status?.channel ?? probed;

  useEffect(() => {
    if (UpdateStatus.get() !== null) return;
    let live = true;
    update_probe().then(
      (c) => live && setProbed(c),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  if (channel === "codigo-aberto") {
    const github = () => {
      setGithubError("");
      command_call("update_install", { when: "github" }).catch((e) => setGithubError(error_text(e)));
    };
    return (
      <SettingsCard
        title="Atualizações"
        desc="Este Quorvelle foi compilado do código aberto. Ele não se atualiza sozinho: assim o instalador oficial nunca troca o build que você fez."
      >
        <Installed version={installed} />
        <div className="flex flex-wrap items-center gap-3">
          <Button icon={ExternalLink} onClick={github}>
            Ver as versões no GitHub
          </Button>
          <span className="text-[13px] text-muted">Para atualizar, baixe o código da versão nova e compile de novo.</span>
        </div>
        {githubError && <p className="text-[13.5px] text-error">{githubError}</p>}
      </SettingsCard>
    );
  }

  const a = status?.available ?? null;
  const busy = install.progress !== null;
  const look = async () => {
    setCheck("checking");
    setCheckError("");
    try {
      const r = await update_check_run();
      setCheck(r.available ? "idle" : "none");
    } catch (e) {
      setCheckError(error_text(e));
      setCheck("error");
    }
  };
  const pct = install.progress ? progress_percent(install.progress) : null;
  const error = checkError || install.error;
  return (
    <SettingsCard
      title="Atualizações"
      desc="O Quorvelle procura versão nova ao abrir. A checagem só pede ao site o número da última versão: nenhum dado seu sai daqui. A atualização vem assinada e é conferida antes de instalar."
    >
      <Installed version={installed} />
      <label className="flex items-center gap-2 text-[14px]">
        <input
          type="checkbox"
          checked={settings["update.auto"] !== false}
          onChange={(e) => void setting_write("update.auto", e.target.checked).catch(() => {})}
          className="size-4 accent-[var(--t-accent)]"
        />
        Procurar atualização ao abrir o app
      </label>
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="ghost" icon={RefreshCw} onClick={() => void look()} disabled={check === "checking" || busy}>
          {check === "checking" ? "Procurando…" : "Procurar agora"}
        </Button>
        {a && !install.armed && (
          <Button variant="primary" icon={Download} onClick={() => void update_install_run("agora")} disabled={busy}>
            {install.progress ? (pct === null ? "Baixando…" : `Baixando ${pct}%`) : `Atualizar para a ${a.version}`}
          </Button>
        )}
        {install.armed && <span className="text-[14px] text-link">Pronta: instala quando você fechar o app.</span>}
        {check === "none" && !a && <span className="text-[14px] text-ok">Você está na versão mais recente.</span>}
        <button type="button" onClick={whats_new_open} className="text-[14px] text-link hover:underline">
          Ver o que mudou nesta versão
        </button>
      </div>
      {a && a.todos.length > 0 && (
        <div className="rounded-md border border-line bg-raised p-4">
          <p className="mb-2 text-[13.5px] font-medium">O que vem na {a.version}</p>
          <ReleaseNotesList items={a.todos} />
        </div>
      )}
      {error && <p className="text-[13.5px] text-error">{error}</p>}
    </SettingsCard>
  );
}
