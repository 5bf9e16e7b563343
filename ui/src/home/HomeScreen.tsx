import { useState } from "react";
import { Link, useNavigate } from "react-router";
import { command_call } from "../bridge/command";
import { ChatDoneList } from "../chat/actions/ChatDoneList";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { menu_view } from "../menu/menu";
import { usePageStore, useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { atalhos_links } from "./bodies";
import { DashboardPanel } from "./DashboardPanel";
import { HomeHero, rise } from "./HomeHero";
import { QuickAsk } from "./QuickAsk";
import { LINK_ICONS } from "./Widgets";

/** The create links of the modules in the menu, as tiles. */
function QuickLinks({ visible }: { visible: (path: string) => boolean }) {
  return (
    <nav aria-label="Criar" className="flex flex-wrap justify-center gap-3" style={rise(0.2)}>
      {atalhos_links(visible).map((l) => {
        const Icon = LINK_ICONS[l.icon];
        return (
          <Link key={l.path} to={l.path} className="group flex w-[88px] flex-col items-center gap-2">
            <span className="flex size-12 items-center justify-center rounded-xl border border-line-strong bg-card transition group-hover:-translate-y-0.5 group-hover:border-accent group-hover:bg-accent-soft">
              <Icon size={18} strokeWidth={1.8} className="text-accent" aria-hidden />
            </span>
            <span className="text-[13px] text-muted group-hover:text-fg">{l.label}</span>
          </Link>
        );
      })}
    </nav>
  );
}

/** The route `/`: the header, the quick ask, today's chat actions, the create links and the widget panel. */
export function HomeScreen() {
  const store = usePageStore();
  const navigate = useNavigate();
  const options = useScopeOptions();
  const { visible } = menu_view(store.settings["ui.menu"]);
  const [picked, setPicked] = useState(() => storage_read(STORAGE_KEYS.homeScope, "personal"));
  // A remembered scope that is no longer offered (an organization archived since) reads as personal.
  const scope = options.some((o) => o.id === picked) ? picked : "personal";
  const choose = (id: string) => {
    setPicked(id);
    storage_write(STORAGE_KEYS.homeScope, id);
  };
  useScopeFollow(setPicked);

  return (
    <div>
      <HomeHero scope={scope} />
      <div className="relative mx-auto -mt-10 flex max-w-[640px] flex-col px-4">
        <QuickAsk />
        <div className="mt-4">
          <ChatDoneList call={command_call} navigate={navigate} />
        </div>
        <div className="mt-7">
          <QuickLinks visible={visible} />
        </div>
      </div>
      <div className="mx-auto max-w-[1280px] px-8 py-8">
        <DashboardPanel scope={scope} onScope={choose} />
      </div>
    </div>
  );
}
