import { type ComponentType, useEffect } from "react";
import { type RouteObject, createHashRouter } from "react-router";
import { HomeScreen } from "../home/HomeScreen";
import { AppLayout } from "../layout/AppLayout";
import { ModulePage } from "./ModulePage";
import { NotFoundPage } from "./NotFoundPage";

/**
 * Every screen but Início is a chunk of its own, so that the first screen parses only the frame
 * and Início. The router loads a screen's chunk before it leaves the current screen.
 */
const SCREENS: Record<string, () => Promise<ComponentType>> = {
  "/cerebro": () => import("../cerebro/CerebroScreen").then((m) => m.CerebroScreen),
  "/guia": () => import("../guia/GuidePage").then((m) => m.GuidePage),
  "/personalizar": () => import("../menu/MenuEditor").then((m) => m.MenuEditor),
  "/atalhos": () => import("../shortcuts/ShortcutsPage").then((m) => m.ShortcutsPage),
  "/projetos": () => import("../projetos/ProjetosScreen").then((m) => m.ProjetosScreen),
  "/calendario": () => import("../calendario/CalendarioScreen").then((m) => m.CalendarioScreen),
  "/financas": () => import("../financas/FinancasScreen").then((m) => m.FinancasScreen),
  "/contratos": () => import("../docs/ContratosScreen").then((m) => m.ContratosScreen),
  "/painel": () => import("../painel/PainelScreen").then((m) => m.PainelScreen),
  "/horas": () => import("../hours/HorasScreen").then((m) => m.HorasScreen),
  "/cobranca": () => import("../charges/ChargesScreen").then((m) => m.ChargesScreen),
  "/relatorios": () => import("../trabalho/relatorios/RelatoriosScreen").then((m) => m.RelatoriosScreen),
  "/crm": () => import("../comercial/crm/CrmScreen").then((m) => m.CrmScreen),
  "/prospeccao": () => import("../leads/LeadsScreen").then((m) => m.ProspeccaoScreen),
  "/briefing": () => import("../comercial/briefing/BriefingScreen").then((m) => m.BriefingScreen),
  "/modelos": () => import("../comercial/modelos/ModelosScreen").then((m) => m.ModelosScreen),
  "/automacoes": () => import("../automations/AutomationsScreen").then((m) => m.AutomationsScreen),
  "/importar": () => import("../import/ImportScreen").then((m) => m.ImportScreen),
  "/bots": () => import("../bots/BotsScreen").then((m) => m.BotsScreen),
  "/campanhas": () => import("../marketing/campanhas/CampanhasScreen").then((m) => m.CampanhasScreen),
  "/social": () => import("../marketing/social/SocialScreen").then((m) => m.SocialScreen),
  "/configuracoes": () => import("../settings/SettingsScreen").then((m) => m.SettingsScreen),
  "/teste": () => import("../teste/TesteScreen").then((m) => m.TesteScreen),
  "/tutorial": () => import("../tutorial/TutorialScreen").then((m) => m.TutorialScreen),
};

function screen_route(path: string): RouteObject {
  const load = SCREENS[path];
  return { path, lazy: async () => ({ Component: await load() }) };
}

/**
 * Loads every screen's chunk without showing it once the first screen is up and the page is idle,
 * so that a later visit (or a shortcut that opens a screen and then speaks to it) finds its code
 * at hand. A chunk that fails to load is asked again by the router on the visit.
 */
function screens_preload(): () => void {
  const run = () => {
    for (const load of Object.values(SCREENS)) void load().catch(() => {});
  };
  // A browser without an idle callback waits a moment instead.
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(run, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(run, 200);
  return () => window.clearTimeout(id);
}

/** The frame, which starts the preload of the other screens after its first showing. */
function Frame() {
  useEffect(() => screens_preload(), []);
  return <AppLayout />;
}

/** The hash routes of the main view: the frame at `/` and every screen inside it; an address no
 *  screen answers gets the not-found page inside the frame. */
export const ROUTES: RouteObject[] = [
  {
    path: "/",
    element: <Frame />,
    children: [
      { index: true, element: <HomeScreen /> },
      ...Object.keys(SCREENS).map(screen_route),
      { path: "/chat", element: <ModulePage /> },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];

/** The route paths the router knows, for checks against the catalogue (the catch-all apart). */
export const ROUTE_PATHS: string[] = (ROUTES[0].children ?? []).map((r) => (r.index ? "/" : (r.path ?? ""))).filter((p) => p !== "*");

export function router_new() {
  return createHashRouter(ROUTES);
}
