import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost";

export interface ButtonProps {
  children?: ReactNode;
  icon?: LucideIcon;
  variant?: ButtonVariant;
  onClick?: () => void;
  title?: string;
  ariaLabel?: string;
  type?: "button" | "submit" | "reset";
  disabled?: boolean;
}

const variants: Record<ButtonVariant, string> = {
  primary: "bg-accent text-on-accent hover:bg-accent-strong",
  secondary: "border border-line-strong bg-raised text-fg hover:bg-hover",
  ghost: "text-muted hover:bg-raised hover:text-fg",
};

/** The kit's button: a label, an icon before it, or an icon alone in a square. */
export function Button({ children, icon: Icon, variant = "secondary", onClick, title, ariaLabel, type = "button", disabled }: ButtonProps) {
  const labelled = children !== undefined && children !== null && children !== false;
  return (
    <button
      type={type}
      title={title}
      aria-label={ariaLabel}
      disabled={disabled}
      onClick={disabled ? undefined : onClick}
      className={`inline-flex h-10 shrink-0 items-center justify-center gap-2 rounded-md text-[14px] font-medium transition-colors disabled:opacity-50 ${
        labelled ? "px-4" : "w-10"
      } ${variants[variant]}`}
    >
      {Icon && <Icon size={16} strokeWidth={1.8} aria-hidden />}
      {labelled && children}
    </button>
  );
}
