// The benchmark's states and the page side of its rounds, bundled with the
// interface's own store and injected into the program's page.
import { IpcDatabase, UPLOAD_STATE_DATABASE } from "../../ui/src/uploads/IpcDatabase";
import type { Upload, UploadState } from "../../ui/src/uploads/UploadState";
import { uploadStateStore } from "../../ui/src/uploads/uploadStateStore";

// The same rows the floor program writes (sql_floor.cpp): keep the two in step.
export function makeState(uploads: number, parts: number): UploadState {
  const list: Upload[] = [];
  for (let u = 0; u < uploads; u++) {
    const id = `upload-${String(u).padStart(4, "0")}`;
    list.push({
      id,
      status: "paused",
      fileName: `capture-${u}.e57`,
      metadata: { projectId: "project-1", folderId: `folder-${u}` },
      progress: 0.5,
      parts: Array.from({ length: parts }, (_, index) => ({
        index,
        range: { start: index * 8388608, end: (index + 1) * 8388608 },
        state: index % 2 === 0 ? ("uploaded" as const) : ("staged" as const),
        etag: index % 2 === 0 ? `"etag-${u}-${index}"` : null,
      })),
    });
  }
  return { uploads: list };
}

const db = new IpcDatabase(UPLOAD_STATE_DATABASE);
const states = new Map<string, UploadState>();

async function load(): Promise<void> {
  await window.__KILN_INTERNALS__?.invoke("plugin:sql|load", { db: UPLOAD_STATE_DATABASE });
}

// One store or one retrieve of the named state, timed in the page.
async function round(kind: "store" | "retrieve", uploads: number, parts: number): Promise<number> {
  const key = `${uploads}x${parts}`;
  let state = states.get(key);
  if (!state) states.set(key, (state = makeState(uploads, parts)));
  const user = `bench-${key}`;
  const start = performance.now();
  if (kind === "store") {
    await uploadStateStore.store(db, state, user);
  } else {
    const back = await uploadStateStore.retrieve(db, user);
    const count = back.uploads.reduce((sum, u) => sum + u.parts.length, 0);
    if (count !== uploads * parts) throw new Error(`retrieved ${count} parts of ${uploads * parts}`);
  }
  return performance.now() - start;
}

(window as unknown as { sqlBench: unknown }).sqlBench = { load, round };
