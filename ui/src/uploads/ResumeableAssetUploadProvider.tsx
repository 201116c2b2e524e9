import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAccount } from "../account/AccountProvider";
import { isSignedIn } from "../account/User";
import { useDatabase } from "./IpcDatabaseProvider";
import type { UploadState } from "./UploadState";
import { uploadStateStore } from "./uploadStateStore";

export const STORE_INTERVAL_MS = 10_000;

export interface UploadStateService {
  state: UploadState;
  /** For the upload engine: replaces the state that the next save writes. */
  setState(state: UploadState): void;
}

const UploadStateContext = createContext<UploadStateService | null>(null);

interface Held {
  userId: string;
  state: UploadState;
}

/**
 * Holds the signed-in user's uploads: restored from the database when it mounts and whenever the user
 * changes, saved every 10 s while signed-in pages are shown. Until the saved state is back nothing is
 * rendered, and nothing is saved, so an empty state never overwrites a saved one.
 */
export function ResumeableAssetUploadProvider({ children }: { children: ReactNode }) {
  const db = useDatabase();
  const { currentUser } = useAccount();
  const userId = isSignedIn(currentUser) ? currentUser.id : null;
  const [held, setHeld] = useState<Held | null>(null);
  const latest = useRef<Held | null>(null);
  latest.current = held;

  useEffect(() => {
    if (userId === null) return;
    let current = true;
    setHeld(null);
    uploadStateStore.retrieve(db, userId).then(
      (state) => {
        if (current) setHeld({ userId, state });
      },
      (error: unknown) => console.error("ResumeableAssetUploadProvider: retrieving the upload state failed:", error),
    );
    return () => {
      current = false;
    };
  }, [db, userId]);

  useEffect(() => {
    let saving = false;
    const timer = setInterval(() => {
      const snapshot = latest.current;
      // A save still running is not overlapped: both would share one transaction.
      if (!snapshot || saving) return;
      saving = true;
      uploadStateStore
        .store(db, snapshot.state, snapshot.userId)
        .catch((error: unknown) => console.error("ResumeableAssetUploadProvider: saving the upload state failed:", error))
        .finally(() => {
          saving = false;
        });
    }, STORE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [db]);

  const value = useMemo<UploadStateService | null>(
    () =>
      held && held.userId === userId
        ? { state: held.state, setState: (state) => setHeld({ userId: held.userId, state }) }
        : null,
    [held, userId],
  );
  if (!value) return null;
  return <UploadStateContext.Provider value={value}>{children}</UploadStateContext.Provider>;
}

export function useUploadState(): UploadStateService {
  const service = useContext(UploadStateContext);
  if (!service) throw new Error("useUploadState must be used within ResumeableAssetUploadProvider");
  return service;
}
