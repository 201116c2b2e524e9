import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { NativeProxy } from "../bridge/NativeProxy";
import { ServerErrorPage } from "../errors/ServerErrorPage";
import { IpcDatabase, UPLOAD_STATE_DATABASE } from "./IpcDatabase";

const DatabaseContext = createContext<IpcDatabase | null>(null);

type Loading = { kind: "loading" } | { kind: "ready"; db: IpcDatabase } | { kind: "failed"; message: string };

/**
 * Loads the upload-state database (the host migrates it on the first load of a run) and renders the
 * signed-in pages only once it is there. If the host cannot open it, an error screen says why.
 */
export function IpcDatabaseProvider({ children }: { children: ReactNode }) {
  const [loading, setLoading] = useState<Loading>({ kind: "loading" });

  useEffect(() => {
    let mounted = true;
    console.info("IpcDatabaseProvider: Initializing database...");
    NativeProxy.invoke("plugin:sql|load", { db: UPLOAD_STATE_DATABASE }).then(
      () => {
        console.info("IpcDatabaseProvider: Database initialized.");
        const db = new IpcDatabase(UPLOAD_STATE_DATABASE);
        // A page that went away in the middle of a save (reloaded after its web process died) left that
        // save's transaction open on the host's connection. Nothing of this page saves yet, and the host
        // runs calls in order, so ending it here comes before anything reads.
        db.execute("ROLLBACK").catch(() => undefined);
        if (mounted) setLoading({ kind: "ready", db });
      },
      (error: unknown) => {
        console.error("IpcDatabaseProvider: loading the database failed:", error);
        if (mounted) setLoading({ kind: "failed", message: String(error) });
      },
    );
    return () => {
      mounted = false;
      NativeProxy.invoke("plugin:sql|close", {}).catch((error: unknown) => {
        console.warn("IpcDatabaseProvider: closing the database failed:", error);
      });
    };
  }, []);

  if (loading.kind === "failed")
    return <ServerErrorPage title="Your uploads could not be opened" message={loading.message} />;
  if (loading.kind === "loading") return null;
  return <DatabaseContext.Provider value={loading.db}>{children}</DatabaseContext.Provider>;
}

export function useDatabase(): IpcDatabase {
  const db = useContext(DatabaseContext);
  if (!db) throw new Error("useDatabase must be used within IpcDatabaseProvider");
  return db;
}
