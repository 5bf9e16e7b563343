import { Construction } from "lucide-react";
import { useLocation } from "react-router";
import { EmptyState } from "../kit/EmptyState";
import { phase_text } from "./phase";
import { ModuleHeader } from "./ModuleHeader";
import { module_for_location } from "./catalogue";

/** The generic page of a module that has no screen of its own. */
export function ModulePage() {
  const module = module_for_location(useLocation().pathname);
  return (
    <div>
      <ModuleHeader module={module} phase />
      <div className="mx-auto max-w-[1200px] px-8 py-8">
        <EmptyState
          icon={Construction}
          title="Módulo em construção"
          body={`Esta área entra na fase ${phase_text(module.phase)} do plano de implementação. A navegação e o layout já estão no lugar.`}
        />
      </div>
    </div>
  );
}
