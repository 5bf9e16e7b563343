import { useState } from "react";
import { Link } from "react-router";
import { error_text } from "../bridge/command";
import { Notice } from "../kit/Notice";
import { PageHeader } from "../kit/PageHeader";
import { SettingsCard } from "../kit/SettingsCard";
import { segment_reopen } from "../models/models";
import { usePageStore } from "../store/page_store";
import { AiCard } from "./AiCard";
import { DataCard } from "./DataCard";
import { KnowledgeFolderCard } from "./KnowledgeFolderCard";
import { OrganizationsCard } from "./OrganizationsCard";
import { SecurityCard } from "./SecurityCard";
import { PreferenceCards } from "./PreferenceCards";
import { CloudAndSyncSlot } from "./slots";
import { UpdateCard } from "../updates/UpdateCard";
import { CrmVocabularyCard } from "../comercial/crm/VocabularyCard";

const LINK = "text-[14px] text-link hover:underline";

/** "Configurações": every card that sets up the workspace, in one column, always in this order. */
export function SettingsScreen() {
  const error = usePageStore().error;
  return (
    <div className="mx-auto flex w-full max-w-[1100px] flex-col gap-6 px-16 py-12">
      <PageHeader title="Configurações" subtitle="Dados locais, backups, base de conhecimento e organizações." />
      {error && <Notice tone="error">{error}</Notice>}
      <BusinessCard />
      <CrmVocabularyCard />
      <SecurityCard />
      <CloudAndSyncSlot />
      <DataCard />
      <KnowledgeFolderCard />
      <OrganizationsCard />
      <AiCard />
      <UpdateCard />
      <PreferenceCards />
      <TestCard />
    </div>
  );
}

/** "Seu negócio": the menu customisation and the operation-model chooser. */
function BusinessCard() {
  const [failed, setFailed] = useState<string | null>(null);
  const reopen = () => {
    setFailed(null);
    // On success the frame swaps this screen for the chooser.
    segment_reopen().catch((e) => setFailed(error_text(e)));
  };
  return (
    <SettingsCard
      title="Seu negócio"
      desc="O modelo escolhido monta o menu, o quadro e o Início. Troque de modelo ou ajuste o menu quando quiser."
    >
      <div className="flex flex-wrap gap-x-6 gap-y-2">
        <Link to="/personalizar" className={LINK}>
          Personalizar o menu →
        </Link>
        <button type="button" onClick={reopen} className={LINK}>
          Trocar de modelo →
        </button>
      </div>
      {failed !== null && <Notice tone="error">{failed}</Notice>}
    </SettingsCard>
  );
}

/** "Teste do app": the way to the test script. */
function TestCard() {
  return (
    <SettingsCard
      title="Teste do app"
      desc={
        <>
          O roteiro de teste passa por todas as telas, passo a passo, com dados de teste num banco separado. Para abrir nesse banco, inicie com{" "}
          <code className="font-mono text-[12.5px] whitespace-nowrap">quorvelle --test-mode</code> (ou{" "}
          <code className="font-mono text-[12.5px] whitespace-nowrap">scripts/run --test-mode</code>): ele usa uma pasta e um chaveiro só dele
          e não toca nos seus dados reais.
        </>
      }
    >
      <Link to="/teste" className={LINK}>
        Abrir o roteiro de teste →
      </Link>
    </SettingsCard>
  );
}
