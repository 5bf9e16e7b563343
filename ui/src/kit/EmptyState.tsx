import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export interface EmptyStateProps {
  icon: LucideIcon;
  title: ReactNode;
  body: ReactNode;
  children?: ReactNode;
}

export function EmptyState({ icon: Icon, title, body, children }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center rounded-lg border border-line bg-card px-6 py-14 text-center">
      <span className="flex size-10 items-center justify-center rounded-full bg-raised">
        <Icon size={18} strokeWidth={1.8} aria-hidden />
      </span>
      <h2 className="mt-3 text-[15px] font-medium">{title}</h2>
      <p className="mt-1 max-w-[28rem] text-[14px] leading-relaxed text-muted">{body}</p>
      {children && <div className="mt-2 flex flex-wrap justify-center gap-2">{children}</div>}
    </div>
  );
}
