import { type RouteObject, createHashRouter } from "react-router";
import { AppLayout } from "../layout/AppLayout";
import { MenuEditor } from "../menu/MenuEditor";
import { PendingScreen } from "../screens/PendingScreen";
import { PENDING_SCREENS } from "../screens/pending";
import { ModulePage } from "./ModulePage";

/** The hash routes of the main view: the frame at `/` and every screen inside it. No catch-all. */
export const ROUTES: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      ...PENDING_SCREENS.map((spec): RouteObject =>
        spec.route === "/"
          ? { index: true, element: <PendingScreen spec={spec} /> }
          : { path: spec.route, element: <PendingScreen key={spec.route} spec={spec} /> },
      ),
      { path: "/personalizar", element: <MenuEditor /> },
      { path: "/chat", element: <ModulePage /> },
    ],
  },
];

/** The route paths the router knows, for checks against the catalogue. */
export const ROUTE_PATHS: string[] = [...PENDING_SCREENS.map((s) => s.route), "/personalizar", "/chat"];

export function router_new() {
  return createHashRouter(ROUTES);
}
