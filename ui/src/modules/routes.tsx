import { type RouteObject, createHashRouter } from "react-router";
import { AutomationsScreen } from "../automations/AutomationsScreen";
import { BotsScreen } from "../bots/BotsScreen";
import { CalendarioScreen } from "../calendario/CalendarioScreen";
import { CerebroScreen } from "../cerebro/CerebroScreen";
import { ChargesScreen } from "../charges/ChargesScreen";
import { BriefingScreen } from "../comercial/briefing/BriefingScreen";
import { CrmScreen } from "../comercial/crm/CrmScreen";
import { ContratosScreen } from "../docs/ContratosScreen";
import { ModelosScreen } from "../comercial/modelos/ModelosScreen";
import { FinancasScreen } from "../financas/FinancasScreen";
import { GuidePage } from "../guia/GuidePage";
import { HomeScreen } from "../home/HomeScreen";
import { HorasScreen } from "../hours/HorasScreen";
import { ImportScreen } from "../import/ImportScreen";
import { AppLayout } from "../layout/AppLayout";
import { MenuEditor } from "../menu/MenuEditor";
import { CampanhasScreen } from "../marketing/campanhas/CampanhasScreen";
import { SocialScreen } from "../marketing/social/SocialScreen";
import { PainelScreen } from "../painel/PainelScreen";
import { ProjetosScreen } from "../projetos/ProjetosScreen";
import { ProspeccaoScreen } from "../leads/LeadsScreen";
import { RelatoriosScreen } from "../trabalho/relatorios/RelatoriosScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import { ShortcutsPage } from "../shortcuts/ShortcutsPage";
import { TesteScreen } from "../teste/TesteScreen";
import { TutorialScreen } from "../tutorial/TutorialScreen";
import { ModulePage } from "./ModulePage";
import { NotFoundPage } from "./NotFoundPage";

/** The hash routes of the main view: the frame at `/` and every screen inside it; an address no
 *  screen answers gets the not-found page inside the frame. */
export const ROUTES: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: <HomeScreen /> },
      { path: "/cerebro", element: <CerebroScreen /> },
      { path: "/guia", element: <GuidePage /> },
      { path: "/personalizar", element: <MenuEditor /> },
      { path: "/atalhos", element: <ShortcutsPage /> },
      { path: "/projetos", element: <ProjetosScreen /> },
      { path: "/calendario", element: <CalendarioScreen /> },
      { path: "/financas", element: <FinancasScreen /> },
      { path: "/contratos", element: <ContratosScreen /> },
      { path: "/painel", element: <PainelScreen /> },
      { path: "/horas", element: <HorasScreen /> },
      { path: "/cobranca", element: <ChargesScreen /> },
      { path: "/relatorios", element: <RelatoriosScreen /> },
      { path: "/crm", element: <CrmScreen /> },
      { path: "/prospeccao", element: <ProspeccaoScreen /> },
      { path: "/briefing", element: <BriefingScreen /> },
      { path: "/modelos", element: <ModelosScreen /> },
      { path: "/automacoes", element: <AutomationsScreen /> },
      { path: "/importar", element: <ImportScreen /> },
      { path: "/bots", element: <BotsScreen /> },
      { path: "/campanhas", element: <CampanhasScreen /> },
      { path: "/social", element: <SocialScreen /> },
      { path: "/chat", element: <ModulePage /> },
      { path: "/configuracoes", element: <SettingsScreen /> },
      { path: "/teste", element: <TesteScreen /> },
      { path: "/tutorial", element: <TutorialScreen /> },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];

/** The route paths the router knows, for checks against the catalogue (the catch-all apart). */
export const ROUTE_PATHS: string[] = (ROUTES[0].children ?? []).map((r) => (r.index ? "/" : (r.path ?? ""))).filter((p) => p !== "*");

export function router_new() {
  return createHashRouter(ROUTES);
}
