import { Moon, Sun } from "lucide-react";
import { NavLink } from "react-router";
import { Logo } from "../kit/Logo";
import { theme_toggle, useTheme } from "../kit/theme";
import { ALL_MODULES, module_icon } from "../modules/catalogue";

/** The left column of the frame: the mark, the theme button and every module. */
export function Sidebar() {
  const theme = useTheme();
  const dark = theme === "dark";
  return (
    <aside className="flex w-[260px] shrink-0 flex-col px-3 pt-4 pb-3">
      <div className="flex items-center justify-between gap-2">
        <NavLink to="/" aria-label="Quorvelle, início" className="flex items-center gap-2">
          <Logo className="size-8" />
          <span className="font-serif text-[18px] text-accent dark:text-link">Quorvelle</span>
        </NavLink>
        <button
          type="button"
          onClick={theme_toggle}
          aria-label={dark ? "Usar tema claro" : "Usar tema escuro"}
          title={dark ? "Tema claro" : "Tema escuro"}
          className="flex size-8 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
        >
          {dark ? <Sun size={16} aria-hidden /> : <Moon size={16} aria-hidden />}
        </button>
      </div>
      <nav aria-label="Módulos" className="mt-5 flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto">
        {ALL_MODULES.map((mod) => {
          const Icon = module_icon(mod);
          return (
            <NavLink
              key={mod.path}
              to={mod.path}
              end={mod.path === "/"}
              className={({ isActive }) =>
                `flex h-9 shrink-0 items-center gap-3 rounded-md px-2.5 text-[14px] ${
                  isActive ? "bg-raised text-fg" : "text-muted hover:bg-raised"
                }`
              }
            >
              <Icon size={16} strokeWidth={1.7} aria-hidden />
              <span className="truncate">{mod.label}</span>
            </NavLink>
          );
        })}
      </nav>
    </aside>
  );
}
