import { Construction } from "lucide-react";
import { useEffect, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { EmptyState } from "../kit/EmptyState";
import { Notice } from "../kit/Notice";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import type { PendingScreenInfo } from "./pending";

type Outcome = { state: "waiting" } | { state: "ok" } | { state: "failed"; message: string };

/**
 * Stands in for a screen that a later version builds: the module's header and what the back end
 * answers to the call the screen makes first.
 */
export function PendingScreen({ screen }: { screen: PendingScreenInfo }) {
  const module = module_for_location(screen.route);
  const [outcome, setOutcome] = useState<Outcome>({ state: "waiting" });
  useEffect(() => {
    if (!screen.call) return;
    let live = true;
    const { command, args } = screen.call(new Date());
    command_call(command, args).then(
      () => live && setOutcome({ state: "ok" }),
      (e) => live && setOutcome({ state: "failed", message: error_text(e) }),
    );
    return () => {
      live = false;
    };
  }, [screen]);
  const command = screen.call?.(new Date()).command;
  return (
    <div>
      <ModuleHeader module={module} title={screen.title} />
      <div className="mx-auto flex max-w-[1200px] flex-col gap-4 px-8 py-8">
        <EmptyState icon={Construction} title="Tela em construção" body="Esta tela chega numa próxima versão do Quorvelle.">
          {command && outcome.state === "failed" && <Notice tone="error">{outcome.message}</Notice>}
          {command && outcome.state === "ok" && <Notice tone="ok">{`${command}: respondeu.`}</Notice>}
        </EmptyState>
      </div>
    </div>
  );
}
