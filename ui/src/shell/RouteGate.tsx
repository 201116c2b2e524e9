import type { ReactNode } from "react";
import { useRouter } from "next/router";
import { NativeAccessRestriction } from "../auth/NativeAccessRestriction";
import { ErrorBoundary } from "../errors/ErrorBoundary";
import { ServerErrorPage } from "../errors/ServerErrorPage";
import { isPublicRoute } from "./publicRoutes";
import { UploadStateProviders } from "./UploadStateProviders";

/** Puts every signed-in page behind the guard and the upload-state providers. */
export function RouteGate({ children }: { children: ReactNode }) {
  const { pathname } = useRouter();
  if (isPublicRoute(pathname)) return <>{children}</>;
  return (
    <ErrorBoundary fallback={<ServerErrorPage />}>
      <NativeAccessRestriction>
        <UploadStateProviders>{children}</UploadStateProviders>
      </NativeAccessRestriction>
    </ErrorBoundary>
  );
}
