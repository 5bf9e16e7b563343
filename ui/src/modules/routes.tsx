import { type RouteObject, createHashRouter } from "react-router";
import { HomeScreen } from "../home/HomeScreen";
import { AppLayout } from "../layout/AppLayout";
import { MenuEditor } from "../menu/MenuEditor";
import { PendingScreen } from "../screens/PendingScreen";
import { PENDING_SCREENS } from "../screens/pending";
import { ShortcutsPage } from "../shortcuts/ShortcutsPage";
import { ModulePage } from "./ModulePage";

/** The hash routes of the main view: the frame at `/` and every screen inside it. No catch-all. */
export const ROUTES: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: <HomeScreen /> },
      ...PENDING_SCREENS.map(
        (screen): RouteObject => ({ path: screen.route, element: <PendingScreen key={screen.route} screen={screen} /> }),
      ),
      { path: "/personalizar", element: <MenuEditor /> },
      { path: "/atalhos", element: <ShortcutsPage /> },
      { path: "/chat", element: <ModulePage /> },
    ],
  },
];

/** The route paths the router knows, for checks against the catalogue. */
export const ROUTE_PATHS: string[] = ["/", ...PENDING_SCREENS.map((s) => s.route), "/personalizar", "/atalhos", "/chat"];

export function router_new() {
  return createHashRouter(ROUTES);
}
