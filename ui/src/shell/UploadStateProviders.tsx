import type { ReactNode } from "react";

/**
 * The place of the upload-state database provider (which loads "sqlite:zumra_v1.db"
 * through the host's SQL service before it renders its children) and of the
 * upload providers around it. Neither is built yet, so signed-in pages render directly.
 */
export function UploadStateProviders({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
