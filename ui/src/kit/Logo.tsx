import { logo_src } from "./pictures";
import { useTheme } from "./theme";

/** The emblem in the version of the current theme; never dragged, no alternative text. */
export function Logo({ className = "", animated = false }: { className?: string; animated?: boolean }) {
  const theme = useTheme();
  return <img src={logo_src(theme, animated)} alt="" draggable={false} className={className} />;
}
