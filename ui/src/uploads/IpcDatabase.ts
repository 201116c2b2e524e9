import { NativeProxy } from "../bridge/NativeProxy";

/** A value the host binds to a placeholder $1, $2, ... of a statement. */
export type SqlValue = string | number | boolean | null;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** The upload-state database, opened by the host's migration the first time it is loaded. */
export const UPLOAD_STATE_DATABASE = "sqlite:zumra_v1.db";

/** A database the host's SQL service has loaded; every statement's values are bound there, never spliced in. */
export class IpcDatabase {
  constructor(readonly url: string) {}

  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const result = await NativeProxy.invoke<ExecuteResult>("plugin:sql|execute", { db: this.url, query, values });
    return result ?? { rowsAffected: 0, lastInsertId: 0 };
  }

  async select<Row>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    const rows = await NativeProxy.invoke<Row[]>("plugin:sql|select", { db: this.url, query, values });
    return rows ?? [];
  }
}
