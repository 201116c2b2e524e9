import type { ReactNode } from "react";

/** A quiet full-window message for pages that only pass the user on. */
export function StatusScreen({ children }: { children: ReactNode }) {
  return (
    <main className="status-screen">
      <span className="spinner" aria-hidden="true" />
      <p>{children}</p>
    </main>
  );
}
