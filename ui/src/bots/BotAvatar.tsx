// The mascot tile of a bot, chosen by its key; a bot of the user's own shows its initials.
import { avatar_shadow } from "./bots";
import { MASCOT_FONT } from "./mascot_font";
import { MASCOTS } from "./mascots";

// The "$" of the sales bot comes from a font embedded as data, added once per document. The page's
// policy lets fonts come only from its own origin, so the bytes go in through FontFace, which
// fetches nothing; the style element marks the document as done.
if (typeof document !== "undefined" && !document.getElementById("bot-mascot-font")) {
  const style = document.createElement("style");
  style.id = "bot-mascot-font";
  document.head.appendChild(style);
  if (typeof FontFace !== "undefined") {
    const bytes = Uint8Array.from(atob(MASCOT_FONT.slice(MASCOT_FONT.indexOf(",") + 1)), (c) => c.charCodeAt(0));
    const face = new FontFace("Fredoka Cifrao", bytes, { weight: "700", display: "block" });
    document.fonts.add(face);
    face.load().catch(() => {});
  }
}

export function BotAvatar({ botKey, name, size = 34, highlight = false }: { botKey: string; name: string; size?: number; highlight?: boolean }) {
  const mascot = MASCOTS[botKey];
  const tile = {
    width: size,
    height: size,
    borderRadius: 0.233 * size,
    overflow: "hidden" as const,
    background: "linear-gradient(to bottom, #FFFFFF, #ECEAE4)",
    boxShadow: avatar_shadow(size, highlight),
    flexShrink: 0,
    position: "relative" as const,
  };
  if (!mascot)
    return (
      <span aria-hidden="true" className="flex items-center justify-center font-serif" style={{ ...tile, fontSize: 15, color: "#2238C4" }}>
        {name.slice(0, 2)}
      </span>
    );
  return (
    <span role="img" aria-label={`Mascote do bot ${name}: ${mascot.name}`} style={{ ...tile, display: "block" }}>
      <span
        style={{ position: "absolute", left: 0, top: 0, width: 240, height: 240, transform: `scale(${size / 240})`, transformOrigin: "0 0" }}
      >
        {mascot.glyph && (
          <span
            aria-hidden="true"
            style={{
              position: "absolute",
              left: 0,
              top: 18,
              width: 240,
              textAlign: "center",
              fontFamily: "'Fredoka Cifrao', sans-serif",
              fontWeight: 700,
              fontSize: 180,
              lineHeight: "200px",
              color: mascot.colour,
            }}
          >
            {mascot.glyph}
          </span>
        )}
        {mascot.shapes.map((s, i) => (
          <span
            key={i}
            aria-hidden="true"
            style={{
              position: "absolute",
              left: s.x,
              top: s.y,
              width: s.w,
              height: s.h,
              borderRadius: s.radius,
              background: s.fill ?? mascot.colour,
              ...s.style,
            }}
          />
        ))}
      </span>
    </span>
  );
}
