import type { ReactNode } from "react";

export interface SettingsCardProps {
  title: ReactNode;
  desc: ReactNode;
  aside?: ReactNode;
  children: ReactNode;
}

export function SettingsCard({ title, desc, aside, children }: SettingsCardProps) {
  return (
    <section className="anim-rise grid gap-4 rounded-lg border border-line bg-card p-6 md:grid-cols-[260px_1fr] md:gap-6">
      <div>
        <div className="flex items-center justify-between gap-2">
          <h2 className="text-[17px] font-semibold">{title}</h2>
          {aside}
        </div>
        <p className="mt-1 text-[13.5px] text-muted">{desc}</p>
      </div>
      <div className="flex min-w-0 flex-col gap-4">{children}</div>
    </section>
  );
}
