import { LockKeyhole } from "lucide-react";
import type { LockStatus } from "./lock_state";

/** Stands in for the lock screen of the security subsystem until it is built. */
export function LockScreen(_props: { status: LockStatus }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-[var(--t-muted)]">
      <LockKeyhole className="size-6" strokeWidth={1.8} aria-hidden />
      <p className="text-[14px]">O Quorvelle está travado.</p>
    </div>
  );
}
