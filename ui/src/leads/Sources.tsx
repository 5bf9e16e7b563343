// The source settings of the wizard and the Campanhas tab: the map scraper's state with its
// download and its picker, and the Apify key with its guide and responsibility box.
import { Download, ExternalLink, FolderOpen, KeyRound } from "lucide-react";
import { useState } from "react";
import { STORAGE_KEYS, storage_read, storage_remove, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { programDialog } from "../kit/dialogs";
import { input_class } from "../kit/forms";
import { prospect_apify_key, prospect_gmaps_download, prospect_gmaps_set, prospect_open } from "./api";
import { scraper_ready_text } from "./scoring";
import type { GmapsStatus } from "./records";

/** Runs one action of the screen: progress while it runs, then a reload, then its text or its error. */
export type Act = (run: () => Promise<string | null>, progress?: string) => Promise<boolean>;

export const DOWNLOAD_PROGRESS = "Baixando o Google Maps Scraper (61 MB) do GitHub oficial e conferindo a versão…";

export const PICK_PROGRESS = "Conferindo o arquivo…";

/** The map scraper: "pronto (version)", or the download button and the picker of a file one has. */
export function ScraperState({ gmaps, act }: { gmaps: GmapsStatus | null; act: Act }) {
  const ready = scraper_ready_text(gmaps);
  if (ready) return <span className="text-[13.5px] font-medium text-ok">{ready}</span>;
  const pick = async () => {
    let path: string | null;
    try {
      path = await programDialog("Escolha o google-maps-scraper", "Programa");
    } catch (e) {
      void act(() => Promise.reject(e));
      return;
    }
    if (path === null) return;
    const chosen = path;
    void act(async () => {
      await prospect_gmaps_set(chosen);
      return "Google Maps pronto. A versão do arquivo foi conferida.";
    }, PICK_PROGRESS);
  };
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button
        icon={Download}
        onClick={() =>
          void act(async () => {
            await prospect_gmaps_download();
            return "Google Maps pronto: baixado e conferido (v1.18.1).";
          }, DOWNLOAD_PROGRESS)
        }
      >
        Baixar e instalar (61 MB)
      </Button>
      <Button icon={FolderOpen} onClick={() => void pick()}>
        {gmaps?.path ? "escolher de novo" : "já tenho o arquivo"}
      </Button>
    </div>
  );
}

const CONSOLE = "https://console.apify.com";
const PRICING = "https://apify.com/compass/crawler-google-places/pricing";

/** Opens one of the service's pages; a failure to open is not shown. */
const open_page = (url: string) => void prospect_open(url).catch(() => undefined);

function GuideButton({ url, children }: { url: string; children: string }) {
  return (
    <button
      type="button"
      onClick={() => open_page(url)}
      className="inline-flex items-center gap-1.5 rounded-md border border-line-strong bg-raised px-2.5 py-1 text-[13px] font-medium text-fg hover:bg-hover"
    >
      {children}
      <ExternalLink size={13} aria-hidden />
    </button>
  );
}

const BOX_TEXT = "Li e entendi: a conta e os custos do Apify são meus, e eu sou responsável pelo uso dos dados coletados.";

/** The Apify key form, the responsibility box and the guide. */
export function ApifyKey({ hasKey, act }: { hasKey: boolean; act: Act }) {
  const [accepted, setAccepted] = useState(() => storage_read(STORAGE_KEYS.apifyAccepted, "") === "1");
  const [key, setKey] = useState("");
  const accept = (on: boolean) => {
    setAccepted(on);
    if (on) storage_write(STORAGE_KEYS.apifyAccepted, "1");
    else storage_remove(STORAGE_KEYS.apifyAccepted);
  };
  const save = () =>
    act(async () => {
      await prospect_apify_key(key);
      setKey("");
      return "Chave do Apify guardada no chaveiro do sistema.";
    });
  const remove = () =>
    act(async () => {
      await prospect_apify_key(null);
      return "Chave do Apify removida.";
    });
  const guide_open = !accepted && !hasKey;
  return (
    <div className="flex flex-col gap-3" data-apify="">
      {hasKey ? (
        <div className="flex items-center gap-3">
          <KeyRound size={16} className="text-ok" aria-hidden />
          <span className="text-[14px] font-medium text-ok">chave guardada</span>
          <Button variant="ghost" onClick={() => void remove()}>
            tirar
          </Button>
        </div>
      ) : (
        <form
          className="flex items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            if (accepted && key.trim() !== "") void save();
          }}
        >
          <input
            type="password"
            aria-label="Chave do Apify"
            autoComplete="off"
            className={input_class}
            placeholder={accepted ? "token do Apify" : "leia o aviso abaixo"}
            disabled={!accepted}
            value={key}
            onChange={(e) => setKey(e.target.value)}
          />
          <Button type="submit" variant="primary" disabled={!accepted}>
            Guardar
          </Button>
        </form>
      )}
      <label className="flex items-start gap-2 text-[13.5px]">
        <input type="checkbox" className="mt-0.5" checked={accepted} onChange={(e) => accept(e.target.checked)} />
        <span>{BOX_TEXT}</span>
      </label>
      <details key={guide_open ? "open" : "closed"} open={guide_open} className="rounded-lg border border-line bg-panel px-4 py-3">
        <summary className="cursor-pointer text-[14px] font-medium">Como usar o Apify, quanto custa e de quem é a responsabilidade</summary>
        <div className="mt-3 flex flex-col gap-3 text-[13.5px] leading-relaxed text-muted">
          <p>
            O Apify é um serviço pago de outra empresa. Ele roda na nuvem dele um robô que lê os lugares do Google Maps e devolve
            nome, telefone, site, nota e endereço de cada empresa. O Quorvelle só manda a busca e recebe o resultado.
          </p>
          <ol className="flex list-decimal flex-col gap-2 pl-5">
            <li>
              Crie uma conta no Apify. <GuideButton url={`${CONSOLE}/sign-up`}>Criar conta</GuideButton>
            </li>
            <li>
              Copie o seu token pessoal da API na página "API & Integrations".{" "}
              <GuideButton url={`${CONSOLE}/settings/integrations`}>Abrir a página do token</GuideButton>
            </li>
            <li>Marque a caixa acima e cole o token. Ele fica no chaveiro do sistema e só vai para o Apify.</li>
            <li>
              Busque com a fonte "Apify" na aba Lista. Cada busca traz até 40 empresas e gasta do seu saldo no Apify.
            </li>
            <li>
              Acompanhe o gasto na página de cobrança do Apify. Para parar, use "tirar" aqui e revogue o token lá.{" "}
              <GuideButton url={`${CONSOLE}/billing`}>Ver o gasto</GuideButton>
            </li>
          </ol>
          <p>
            Quanto custa: o token é uma chave, não um crédito. O robô cobra por empresa coletada (veja os{" "}
            <button type="button" className="text-link underline-offset-2 hover:underline" onClick={() => open_page(PRICING)}>
              preços do robô
            </button>
            ). Os extras que ele cobra à parte, como avaliações, fotos e contatos das redes, ficam desligados nas buscas do
            Quorvelle.
          </p>
          <p>
            De quem é a responsabilidade: a conta, o saldo e o uso dos dados coletados são seus. Use os contatos só para uma
            abordagem comercial legítima e apague quem pedir para sair.
          </p>
        </div>
      </details>
    </div>
  );
}
