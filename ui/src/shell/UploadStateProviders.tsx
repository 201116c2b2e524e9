import type { ReactNode } from "react";
import { IpcDatabaseProvider } from "../uploads/IpcDatabaseProvider";
import { ResumeableAssetUploadProvider } from "../uploads/ResumeableAssetUploadProvider";

/** The upload-state database and the user's uploads, around every signed-in page. */
export function UploadStateProviders({ children }: { children: ReactNode }) {
  return (
    <IpcDatabaseProvider>
      <ResumeableAssetUploadProvider>{children}</ResumeableAssetUploadProvider>
    </IpcDatabaseProvider>
  );
}
