import { act, fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AccountContext, type AccountService } from "../src/account/AccountProvider";
import type { User } from "../src/account/User";
import { IpcDatabase, UPLOAD_STATE_DATABASE } from "../src/uploads/IpcDatabase";
import { IpcDatabaseProvider } from "../src/uploads/IpcDatabaseProvider";
import {
  ResumeableAssetUploadProvider,
  STORE_INTERVAL_MS,
  useUploadState,
} from "../src/uploads/ResumeableAssetUploadProvider";
import type { Upload, UploadState } from "../src/uploads/UploadState";
import { storeStatements, uploadStateStore, VALUES_PER_STATEMENT } from "../src/uploads/uploadStateStore";
import { installFakeHost, refuse, settle, type FakeHost } from "./fakeHost";

const db = new IpcDatabase(UPLOAD_STATE_DATABASE);

function upload(id: string, parts: number, overrides: Partial<Upload> = {}): Upload {
  return {
    id,
    status: "uploading",
    fileName: `${id}.e57`,
    metadata: { projectId: "p1", folderId: "f1" },
    progress: 0.5,
    parts: Array.from({ length: parts }, (_, index) => ({
      index,
      range: { start: index * 100, end: index * 100 + 100 },
      state: index % 2 === 0 ? ("uploaded" as const) : ("staged" as const),
      etag: index % 2 === 0 ? `etag-${index}` : null,
    })),
    ...overrides,
  };
}

const executes = (host: FakeHost) =>
  host.callsOf("plugin:sql|execute").map((call) => call.args as { db: string; query: string; values: unknown[] });

describe("uploadStateStore.store", () => {
  it("writes state, uploads and parts in one transaction with every value bound", async () => {
    const host = installFakeHost();
    const state: UploadState = {
      uploads: [upload("a", 2), upload("b", 0, { progress: 0.25, status: "paused" })],
    };
    await uploadStateStore.store(db, state, "u1");
    expect(executes(host)).toEqual([
      { db: UPLOAD_STATE_DATABASE, query: "BEGIN IMMEDIATE", values: [] },
      {
        db: UPLOAD_STATE_DATABASE,
        query: "INSERT OR REPLACE INTO state (user_id, global_progress) VALUES ($1, $2)",
        values: ["u1", 0.375],
      },
      {
        db: UPLOAD_STATE_DATABASE,
        query:
          "INSERT OR REPLACE INTO upload (id, status, filename, state_id, metadata, progress) VALUES " +
          "($1, $2, $3, $4, $5, $6), ($7, $8, $9, $10, $11, $12)",
        values: [
          ...["a", "uploading", "a.e57", "u1", '{"projectId":"p1","folderId":"f1"}', 0.5],
          ...["b", "paused", "b.e57", "u1", '{"projectId":"p1","folderId":"f1"}', 0.25],
        ],
      },
      {
        db: UPLOAD_STATE_DATABASE,
        query:
          "INSERT OR REPLACE INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, state, etag) VALUES " +
          "($1, $2, $3, $4, $5, $6), ($7, $8, $9, $10, $11, $12)",
        values: [...[0, "a", 0, 100, "uploaded", "etag-0"], ...[1, "a", 100, 200, "staged", null]],
      },
      { db: UPLOAD_STATE_DATABASE, query: "COMMIT", values: [] },
    ]);
  });

  it("stops after the state row when there are no uploads, and skips parts without a byte range", () => {
    expect(storeStatements({ uploads: [] }, "u1").map((s) => s.query)).toEqual([
      "INSERT OR REPLACE INTO state (user_id, global_progress) VALUES ($1, $2)",
    ]);
    const unranged = upload("a", 1);
    unranged.parts[0] = { ...unranged.parts[0], range: null, state: "uploading" };
    expect(storeStatements({ uploads: [unranged] }, "u1")).toHaveLength(2);
    const open = upload("b", 1);
    open.parts[0] = { ...open.parts[0], range: { start: 0, end: null }, state: "staged", etag: "ignored" };
    expect(storeStatements({ uploads: [open] }, "u1")[2].values).toEqual([0, "b", 0, null, "staged", null]);
  });

  it("refuses a part in another state before anything is sent", async () => {
    const host = installFakeHost();
    const state = { uploads: [upload("a", 3)] };
    state.uploads[0].parts[2].state = "uploading";
    await expect(uploadStateStore.store(db, state, "u1")).rejects.toThrow(
      /^Can only store upload chunks with status "staged" or "uploaded"; part 2 of upload a is "uploading"$/,
    );
    expect(host.commands()).toEqual([]);
  });

  it("rolls back and reports the engine's text when a statement fails", async () => {
    const host = installFakeHost({
      "plugin:sql|execute": (args) => {
        if (String(args?.query).startsWith("INSERT OR REPLACE INTO upload_chunks")) throw "disk I/O error";
        return { rowsAffected: 1, lastInsertId: 1 };
      },
    });
    await expect(uploadStateStore.store(db, { uploads: [upload("a", 2)] }, "u1")).rejects.toBe("disk I/O error");
    const queries = executes(host).map((call) => call.query.split(" (")[0]);
    expect(queries[0]).toBe("BEGIN IMMEDIATE");
    expect(queries.at(-1)).toBe("ROLLBACK");
    expect(queries).not.toContain("COMMIT");
  });

  it("ends a transaction left open when BEGIN is refused, so the next save can start", async () => {
    const host = installFakeHost({
      "plugin:sql|execute": (args) => {
        if (args?.query === "BEGIN IMMEDIATE") throw "cannot start a transaction within a transaction";
        return { rowsAffected: 0, lastInsertId: 0 };
      },
    });
    await expect(uploadStateStore.store(db, { uploads: [] }, "u1")).rejects.toBe(
      "cannot start a transaction within a transaction",
    );
    expect(executes(host).map((call) => call.query)).toEqual(["BEGIN IMMEDIATE", "ROLLBACK"]);
  });

  it("splits a large state into statements within the engine's variable limit, losing no row", () => {
    const uploads = Array.from({ length: 20 }, (_, i) => upload(`upload-${i}`, 5000));
    const statements = storeStatements({ uploads }, "u1");
    let chunkRows = 0;
    for (const statement of statements) {
      const placeholders = statement.query.match(/\$\d+/g) ?? [];
      expect(placeholders.length).toBe(statement.values.length);
      expect(statement.values.length).toBeLessThanOrEqual(VALUES_PER_STATEMENT);
      expect(statement.values.length).toBeLessThanOrEqual(32766);
      if (statement.query.startsWith("INSERT OR REPLACE INTO upload_chunks")) chunkRows += statement.values.length / 6;
    }
    expect(chunkRows).toBe(100_000);
    // One statement for them all would bind 600,000 values: beyond even Debian's limit of 250,000.
    expect(statements.length).toBeGreaterThan(600_000 / VALUES_PER_STATEMENT);
  });
});

describe("uploadStateStore.retrieve", () => {
  it("reads the joined rows of the user back into uploads and parts", async () => {
    const row = (id: string | null, chunk: number | null, state: string | null = "staged") => ({
      id,
      metadata: id && '{"projectId":"p1"}',
      progress: id && 0.5,
      status: id && "paused",
      filename: id && `${id}.e57`,
      chunk_index: chunk,
      start_byte: chunk === null ? null : chunk * 10,
      end_byte: chunk === null ? null : chunk === 1 ? null : chunk * 10 + 10,
      chunk_state: chunk === null ? null : state,
      etag: chunk === 0 ? "e0" : null,
    });
    const host = installFakeHost({ "plugin:sql|select": () => [row("a", 0, "uploaded"), row("a", 1), row("b", null)] });
    const state = await uploadStateStore.retrieve(db, "u1");
    const select = host.callsOf("plugin:sql|select")[0].args as { query: string; values: unknown[] };
    expect(select.values).toEqual(["u1"]);
    expect(select.query).toMatch(/WHERE state\.user_id = \$1 /);
    expect(state).toEqual({
      uploads: [
        {
          id: "a",
          status: "paused",
          fileName: "a.e57",
          metadata: { projectId: "p1" },
          progress: 0.5,
          parts: [
            { index: 0, range: { start: 0, end: 10 }, state: "uploaded", etag: "e0" },
            { index: 1, range: { start: 10, end: null }, state: "staged", etag: null },
          ],
        },
        { id: "b", status: "paused", fileName: "b.e57", metadata: { projectId: "p1" }, progress: 0.5, parts: [] },
      ],
    });
  });

  it("gives no uploads for a user without a saved state", async () => {
    installFakeHost({ "plugin:sql|select": () => [] });
    expect(await uploadStateStore.retrieve(db, "nobody")).toEqual({ uploads: [] });
  });
});

describe("IpcDatabaseProvider", () => {
  it("loads the database, renders its children only then, and closes every database on unmount", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    let finish: (value: unknown) => void = () => undefined;
    const host = installFakeHost({ "plugin:sql|load": () => new Promise((resolve) => (finish = resolve)) });
    const view = render(
      <IpcDatabaseProvider>
        <p>signed-in page</p>
      </IpcDatabaseProvider>,
    );
    expect(host.calls).toEqual([{ cmd: "plugin:sql|load", args: { db: "sqlite:zumra_v1.db" } }]);
    expect(info).toHaveBeenCalledWith("IpcDatabaseProvider: Initializing database...");
    await settle();
    expect(view.queryByText("signed-in page")).toBeNull();
    await act(async () => finish("sqlite:zumra_v1.db"));
    expect(info).toHaveBeenCalledWith("IpcDatabaseProvider: Database initialized.");
    expect(view.queryByText("signed-in page")).not.toBeNull();
    // A save that a previous page left half done is rolled back before anything reads.
    expect(host.calls[1]).toEqual({
      cmd: "plugin:sql|execute",
      args: { db: "sqlite:zumra_v1.db", query: "ROLLBACK", values: [] },
    });
    view.unmount();
    expect(host.calls.at(-1)).toEqual({ cmd: "plugin:sql|close", args: {} });
  });

  it("shows the engine's text with Close and Relaunch when the load fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = installFakeHost({ "plugin:sql|load": refuse("migration 1 (initial version) failed: disk I/O error") });
    const view = render(
      <IpcDatabaseProvider>
        <p>signed-in page</p>
      </IpcDatabaseProvider>,
    );
    await act(settle);
    expect(view.getByText("migration 1 (initial version) failed: disk I/O error")).toBeTruthy();
    expect(view.queryByText("signed-in page")).toBeNull();
    fireEvent.click(view.getByText("Relaunch Application"));
    fireEvent.click(view.getByText("Close"));
    expect(host.calls.slice(-2)).toEqual([
      { cmd: "plugin:process|restart", args: undefined },
      { cmd: "plugin:process|exit", args: { code: 0 } },
    ]);
  });
});

describe("ResumeableAssetUploadProvider", () => {
  const signedIn = (id: string): User => ({ kind: "signed-in", id, email: `${id}@zelk.example`, name: id });
  const saved: Record<string, Upload[]> = { u1: [upload("a", 1)], u2: [upload("z", 0)] };

  function Probe() {
    const { state } = useUploadState();
    return <output data-testid="uploads">{state.uploads.map((u) => u.fileName).join(",")}</output>;
  }

  function renderProvider(host: FakeHost, user: User) {
    const account = (currentUser: User): AccountService => ({ currentUser, reloadCurrentUser: async () => currentUser });
    const tree = (currentUser: User) => (
      <AccountContext.Provider value={account(currentUser)}>
        <IpcDatabaseProvider>
          <ResumeableAssetUploadProvider>
            <Probe />
          </ResumeableAssetUploadProvider>
        </IpcDatabaseProvider>
      </AccountContext.Provider>
    );
    const view = render(tree(user));
    return { view, rerender: (next: User) => view.rerender(tree(next)) };
  }

  function hostWithSavedState() {
    return installFakeHost({
      "plugin:sql|select": (args) =>
        (saved[String((args?.values as unknown[])[0])] ?? []).flatMap((u) =>
          (u.parts.length ? u.parts : [null]).map((part) => ({
            id: u.id,
            metadata: JSON.stringify(u.metadata),
            progress: u.progress,
            status: u.status,
            filename: u.fileName,
            chunk_index: part?.index ?? null,
            start_byte: part?.range?.start ?? null,
            end_byte: part?.range?.end ?? null,
            chunk_state: part?.state ?? null,
            etag: part?.etag ?? null,
          })),
        ),
      "plugin:sql|execute": () => ({ rowsAffected: 1, lastInsertId: 1 }),
    });
  }

  beforeEach(() => {
    vi.useFakeTimers();
  });

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const stateInserts = (host: FakeHost) => executes(host).filter((call) => call.query.startsWith("INSERT OR REPLACE INTO state"));

  it("restores the saved uploads on mount and saves them every 10,000 ms", async () => {
    const host = hostWithSavedState();
    const { view } = renderProvider(host, signedIn("u1"));
    await advance(0);
    expect(view.getByTestId("uploads").textContent).toBe("a.e57");
    await advance(STORE_INTERVAL_MS - 1);
    expect(stateInserts(host)).toEqual([]);
    await advance(1);
    expect(stateInserts(host).map((call) => call.values[0])).toEqual(["u1"]);
    await advance(STORE_INTERVAL_MS);
    expect(stateInserts(host)).toHaveLength(2);
    view.unmount();
    await advance(STORE_INTERVAL_MS);
    expect(stateInserts(host)).toHaveLength(2);
  });

  it("retrieves again when the user changes and saves under the new user", async () => {
    const host = hostWithSavedState();
    const { view, rerender } = renderProvider(host, signedIn("u1"));
    await advance(0);
    rerender(signedIn("u2"));
    await advance(0);
    expect(view.getByTestId("uploads").textContent).toBe("z.e57");
    expect(host.callsOf("plugin:sql|select").map((call) => (call.args?.values as unknown[])[0])).toEqual(["u1", "u2"]);
    await advance(STORE_INTERVAL_MS);
    expect(stateInserts(host).map((call) => call.values[0])).toEqual(["u2"]);
  });

  it("saves nothing before the saved state is back", async () => {
    const host = installFakeHost({ "plugin:sql|select": () => new Promise(() => undefined) });
    const { view } = renderProvider(host, signedIn("u1"));
    await advance(3 * STORE_INTERVAL_MS);
    expect(stateInserts(host)).toEqual([]);
    expect(view.queryByTestId("uploads")).toBeNull();
  });
});
