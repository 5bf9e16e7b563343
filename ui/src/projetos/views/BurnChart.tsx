import type { BurnDay } from "./sprint";
import { day_short } from "./days";

const W = 640;
const H = 210;
const L = 36;
const B = 28;
const T = 12;
const R = 24;

/** The daily chart of remaining points: the real line over the dashed ideal one. */
export function BurnChart({ days, today }: { days: BurnDay[]; today: string }) {
  if (days.length === 0) return null;
  const top = Math.max(1, days[0].remaining, ...days.map((d) => d.remaining), days[0].ideal);
  const step = days.length === 1 ? 0 : (W - L - R) / (days.length - 1);
  const x = (i: number) => L + (days.length === 1 ? (W - L - R) / 2 : i * step);
  const y = (v: number) => T + (H - T - B) * (1 - v / top);
  // Days still ahead are not drawn on the real line.
  const shown = days.filter((d) => d.day <= today);
  const real = shown.map((d, i) => `${x(i)},${y(d.remaining)}`).join(" ");
  const ideal = days.map((d, i) => `${x(i)},${y(d.ideal)}`).join(" ");
  const every = Math.ceil(days.length / 10);
  return (
    <svg
      viewBox={`0 0 ${W} ${H}`}
      className="h-auto w-full max-w-[640px]"
      role="img"
      aria-label="Gráfico de pontos restantes por dia"
      data-burndown={days.map((d) => d.remaining).join(",")}
    >
      <line x1={L} y1={y(0)} x2={W - R} y2={y(0)} stroke="var(--t-line-strong)" />
      <line x1={L} y1={T} x2={L} y2={y(0)} stroke="var(--t-line-strong)" />
      <text x={L - 6} y={y(top) + 4} textAnchor="end" fontSize="11" fill="var(--t-muted)">
        {top}
      </text>
      <text x={L - 6} y={y(0) + 4} textAnchor="end" fontSize="11" fill="var(--t-muted)">
        0
      </text>
      <polyline points={ideal} fill="none" stroke="var(--t-faint)" strokeWidth={1.5} strokeDasharray="5 4" />
      {shown.length > 0 && <polyline points={real} fill="none" stroke="var(--t-accent)" strokeWidth={2.5} strokeLinejoin="round" />}
      {shown.map((d, i) => (
        <circle key={d.day} cx={x(i)} cy={y(d.remaining)} r={3.5} fill="var(--t-accent)">
          <title>{`${day_short(d.day)}: ${d.remaining} pontos`}</title>
        </circle>
      ))}
      {days.map((d, i) =>
        i % every === 0 || i === days.length - 1 ? (
          <text key={d.day} x={x(i)} y={H - 8} textAnchor="middle" fontSize="11" fill={d.day === today ? "var(--t-fg)" : "var(--t-muted)"}>
            {day_short(d.day)}
          </text>
        ) : null,
      )}
    </svg>
  );
}
