import type { ReactNode } from "react";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { DashboardPanel } from "./DashboardPanel";

/**
 * The route `/`: the home's header, then the widget panel in a centred column. Until the header
 * with the quick ask lands, the module's own band stands in its slot.
 */
export function HomeScreen({ header, onEdit }: { header?: ReactNode; onEdit?: () => void }) {
  return (
    <div>
      {header ?? <ModuleHeader module={module_for_location("/")} />}
      <div className="mx-auto max-w-[1280px] px-8 py-8">
        <DashboardPanel onEdit={onEdit} />
      </div>
    </div>
  );
}
