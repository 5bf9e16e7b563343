import { FolderSearch } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { SettingsCard } from "../kit/SettingsCard";
import { useUnsaved } from "../kit/unsaved";
import { setting_text, setting_write, usePageStore } from "../store/page_store";
import { type VaultCheck, vault_check_text, vault_unsaved } from "./ai_logic";

/** "Conhecimento": the notes folder the knowledge base indexes, checked before it is saved. */
export function KnowledgeFolderCard() {
  const settings = usePageStore().settings;
  const stored = setting_text(settings, "vault.path");
  const sensitive = settings["vault.sensitive"] === true;
  const [field, setField] = useState(stored);
  const [check, setCheck] = useState<VaultCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // A write elsewhere in the page shows here at once.
  useEffect(() => setField(stored), [stored]);

  const verify = async () => {
    setChecking(true);
    setFailed(null);
    try {
      const c = await command_call<VaultCheck>("vault_check", { path: field });
      if (live.current) setCheck(c);
    } catch (e) {
      if (live.current) setFailed(error_text(e));
    } finally {
      if (live.current) setChecking(false);
    }
  };

  // A failed write keeps the typed text; "Alteração não salva." then stays.
  const save = () => {
    setFailed(null);
    return setting_write("vault.path", field.trim()).then(
      () => true,
      (e) => {
        if (live.current) setFailed(error_text(e));
        return false;
      },
    );
  };
  useUnsaved(vault_unsaved(stored, field), save);

  const result = check ? vault_check_text(check) : null;

  return (
    <SettingsCard
      title="Conhecimento"
      desc="Pasta da sua base de conhecimento (notas .md; um cofre do Obsidian também serve). Você lê e escreve as notas na tela Conhecimento; o Quorvelle as indexa e busca nelas por texto e por significado."
      aside={stored !== "" ? <Badge tone="ok">Definido</Badge> : <Badge tone="muted">Não definido</Badge>}
    >
      <div className="flex flex-wrap gap-2">
        <input
          aria-label="Pasta da base de conhecimento"
          placeholder="/home/voce/Documentos/notas"
          value={field}
          onChange={(e) => {
            setField(e.target.value);
            setCheck(null);
          }}
          spellCheck={false}
          className="h-10 w-full rounded-md border border-line-strong bg-raised px-3 font-mono text-[13px]"
        />
        <Button icon={FolderSearch} onClick={() => void verify()} disabled={checking}>
          {checking ? "Verificando…" : "Verificar"}
        </Button>
        <Button variant="primary" onClick={save}>
          Salvar
        </Button>
      </div>
      {result && <Notice tone={result.tone}>{result.text}</Notice>}
      {vault_unsaved(stored, field) && <Notice tone="muted">Alteração não salva.</Notice>}
      {failed !== null && <Notice tone="error">{failed}</Notice>}
      <div>
        <label className="flex items-center gap-2 text-[14px]">
          <input
            type="checkbox"
            checked={sensitive}
            onChange={(e) => void setting_write("vault.sensitive", e.target.checked).catch((err) => setFailed(error_text(err)))}
            className="size-3.5 accent-[var(--t-accent)]"
          />
          <span>
            Incluir pastas sensíveis (<code className="font-mono text-[12.5px]">financas/</code>,{" "}
            <code className="font-mono text-[12.5px]">pessoal/</code>) na busca semântica
          </span>
        </label>
        <p className="mt-1 text-[13px] text-muted">
          Desligado por padrão. Mesmo ligado, nada sai para provedor externo sem seu consentimento.
        </p>
      </div>
    </SettingsCard>
  );
}
