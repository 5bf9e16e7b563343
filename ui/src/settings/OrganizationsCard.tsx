import { Archive, ArchiveRestore, Check, Pencil, Plus, X } from "lucide-react";
import { type FormEvent, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { SettingsCard } from "../kit/SettingsCard";
import { useUnsaved } from "../kit/unsaved";
import { type Org, store_reload, usePageStore } from "../store/page_store";
import { projects_text } from "./settings_logic";

/** "Organizações": the scopes besides Pessoal; created, renamed, archived and restored here. */
export function OrganizationsCard() {
  const orgs = usePageStore().orgs;
  const [adding, setAdding] = useState("");
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  // Every action: clear the message, run the command, then reload the store; a failure is shown.
  const run = async (command: string, args: Record<string, unknown>, done: () => void): Promise<boolean> => {
    setMessage(null);
    try {
      await command_call(command, args);
    } catch (e) {
      setMessage(error_text(e));
      return false;
    }
    done();
    await store_reload();
    return true;
  };

  const add = (e: FormEvent) => {
    e.preventDefault();
    if (adding.trim() === "") return;
    void run("org_save", { id: null, name: adding }, () => setAdding(""));
  };

  const rename_save = () => (renaming ? run("org_save", { id: renaming.id, name: renaming.name }, () => setRenaming(null)) : Promise.resolve(true));
  const rename = (e: FormEvent) => {
    e.preventDefault();
    void rename_save();
  };
  const renamed = renaming !== null && orgs.some((o) => o.id === renaming.id && o.name !== renaming.name);
  useUnsaved(renamed, rename_save);

  return (
    <SettingsCard
      title="Organizações"
      desc="Cada organização vira um escopo no seletor da barra lateral. Arquivar esconde do seletor sem apagar nada."
    >
      <form onSubmit={add} className="flex gap-2">
        <input
          value={adding}
          onChange={(e) => setAdding(e.target.value)}
          placeholder="Nome da organização"
          aria-label="Nova organização"
          className="h-10 min-w-0 flex-1 rounded-md border border-line-strong bg-raised px-3 text-[14px]"
        />
        <Button type="submit" icon={Plus}>
          Adicionar
        </Button>
      </form>

      {message !== null && <Notice tone="error">{message}</Notice>}

      <ul aria-label="Organizações" className="divide-y divide-line rounded-md border border-line">
        {orgs.length === 0 && (
          <li className="px-4 py-3 text-center text-[13.5px] text-muted">Nenhuma organização. Seu escopo Pessoal sempre existe.</li>
        )}
        {orgs.map((o) =>
          renaming?.id === o.id ? (
            <li key={o.id} className="py-1 pr-1 pl-3">
              <form onSubmit={rename} className="flex items-center gap-1">
                <input
                  autoFocus
                  value={renaming.name}
                  onChange={(e) => setRenaming({ id: o.id, name: e.target.value })}
                  aria-label="Novo nome"
                  className="h-9 min-w-0 flex-1 rounded-md border border-line-strong bg-raised px-2 text-[14px]"
                />
                <Button type="submit" variant="ghost" icon={Check} ariaLabel="Salvar nome" title="Salvar nome" />
                <Button variant="ghost" icon={X} ariaLabel="Cancelar" title="Cancelar" onClick={() => setRenaming(null)} />
              </form>
            </li>
          ) : (
            <OrgRow
              key={o.id}
              org={o}
              onRename={() => setRenaming({ id: o.id, name: o.name })}
              onArchive={() => void run("org_archive", { id: o.id, archived: !o.archived }, () => {})}
            />
          ),
        )}
      </ul>
    </SettingsCard>
  );
}

function OrgRow({ org, onRename, onArchive }: { org: Org; onRename: () => void; onArchive: () => void }) {
  return (
    <li className={`flex items-center gap-3 py-1 pr-1 pl-4 text-[14px] ${org.archived ? "text-faint" : ""}`}>
      <span className="min-w-[6ch] flex-1 truncate">{org.name}</span>
      <span className="hidden max-w-[9ch] truncate font-mono text-[12px] text-faint 2xl:inline" title={`org:${org.id}`}>
        org:{org.id}
      </span>
      <span className={`shrink-0 text-[13px] ${org.archived ? "" : "text-muted"}`}>{projects_text(org.projects)}</span>
      {org.archived && <Badge tone="muted">Arquivada</Badge>}
      <Button variant="ghost" icon={Pencil} ariaLabel={`Renomear ${org.name}`} title="Renomear" onClick={onRename} />
      {org.archived ? (
        <Button variant="ghost" icon={ArchiveRestore} ariaLabel={`Restaurar ${org.name}`} title="Restaurar" onClick={onArchive} />
      ) : (
        <Button variant="ghost" icon={Archive} ariaLabel={`Arquivar ${org.name}`} title="Arquivar" onClick={onArchive} />
      )}
    </li>
  );
}
