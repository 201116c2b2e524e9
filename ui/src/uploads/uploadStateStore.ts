import type { IpcDatabase, SqlValue } from "./IpcDatabase";
import {
  overallProgress,
  type Upload,
  type UploadPart,
  type UploadPartState,
  type UploadState,
  type UploadStatus,
} from "./UploadState";

/**
 * How many values one statement binds at most. SQLite refuses a statement with more than its
 * variable limit (32,766 by default, 250,000 in Debian's build); a large state is written in
 * several statements of this size, which also keeps each call small for the host's main thread.
 */
export const VALUES_PER_STATEMENT = 1200;

const STATE_INSERT = "INSERT OR REPLACE INTO state (user_id, global_progress) VALUES ($1, $2)";
const UPLOAD_INSERT = "INSERT OR REPLACE INTO upload (id, status, filename, state_id, metadata, progress) VALUES ";
const CHUNK_INSERT =
  "INSERT OR REPLACE INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, state, etag) VALUES ";

const RETRIEVE =
  "SELECT upload.id AS id, upload.metadata AS metadata, upload.progress AS progress, upload.status AS status, " +
  "upload.filename AS filename, upload_chunks.chunk_index AS chunk_index, upload_chunks.start_byte AS start_byte, " +
  "upload_chunks.end_byte AS end_byte, upload_chunks.state AS chunk_state, upload_chunks.etag AS etag " +
  "FROM state LEFT JOIN upload ON state.user_id = upload.state_id " +
  "LEFT JOIN upload_chunks ON upload.id = upload_chunks.upload_id " +
  "WHERE state.user_id = $1 ORDER BY upload.rowid, upload_chunks.chunk_index";

const STORABLE: readonly UploadPartState[] = ["staged", "uploaded"];

interface Statement {
  query: string;
  values: SqlValue[];
}

const placeholderRows = new Map<string, string>();

// "($1, $2), ($3, $4)" for `rows` rows of `columns` values; most batches are full, so the text is kept.
function placeholders(columns: number, rows: number): string {
  const key = `${columns}x${rows}`;
  let text = placeholderRows.get(key);
  if (text === undefined) {
    const parts: string[] = [];
    for (let row = 0; row < rows; row++) {
      const names: string[] = [];
      for (let column = 1; column <= columns; column++) names.push(`$${row * columns + column}`);
      parts.push(`(${names.join(", ")})`);
    }
    text = parts.join(", ");
    placeholderRows.set(key, text);
  }
  return text;
}

/** One multi-row insert per batch of rows, each within VALUES_PER_STATEMENT. */
export function batchedInserts(insert: string, rows: SqlValue[][]): Statement[] {
  if (rows.length === 0) return [];
  const columns = rows[0].length;
  const perStatement = Math.max(1, Math.floor(VALUES_PER_STATEMENT / columns));
  const statements: Statement[] = [];
  for (let first = 0; first < rows.length; first += perStatement) {
    const batch = rows.slice(first, first + perStatement);
    statements.push({ query: insert + placeholders(columns, batch.length), values: batch.flat() });
  }
  return statements;
}

function chunkRow(upload: Upload, part: UploadPart & { range: NonNullable<UploadPart["range"]> }): SqlValue[] {
  if (!STORABLE.includes(part.state))
    throw new Error(
      `Can only store upload chunks with status "staged" or "uploaded"; part ${part.index} of upload ${upload.id} is "${part.state}"`,
    );
  return [
    part.index,
    upload.id,
    part.range.start,
    part.range.end,
    part.state,
    part.state === "uploaded" ? (part.etag ?? null) : null,
  ];
}

/** The statements of one save, checked whole before any is sent. */
export function storeStatements(state: UploadState, userId: string): Statement[] {
  const statements: Statement[] = [{ query: STATE_INSERT, values: [userId, overallProgress(state)] }];
  if (state.uploads.length === 0) return statements;
  const uploads = state.uploads.map((upload): SqlValue[] => [
    upload.id,
    upload.status,
    upload.fileName,
    userId,
    JSON.stringify(upload.metadata),
    upload.progress,
  ]);
  const chunks: SqlValue[][] = [];
  for (const upload of state.uploads)
    for (const part of upload.parts) if (part.range) chunks.push(chunkRow(upload, { ...part, range: part.range }));
  return [...statements, ...batchedInserts(UPLOAD_INSERT, uploads), ...batchedInserts(CHUNK_INSERT, chunks)];
}

/**
 * Writes the user's whole saved state. Replacing the `state` row removes the user's uploads and parts
 * (the foreign keys cascade), so the save runs in one transaction: if any statement fails, or the
 * program ends half-way, the previous state stays as it was.
 */
async function store(db: IpcDatabase, state: UploadState, userId: string): Promise<void> {
  const statements = storeStatements(state, userId);
  try {
    // Fails while a transaction is still open (one a page left behind when it went away mid-save);
    // the rollback below ends that one, so the next save starts clean.
    await db.execute("BEGIN IMMEDIATE");
    // The host runs one database's calls in the order they came, so they are sent without waiting in between.
    const results = await Promise.allSettled(statements.map((s) => db.execute(s.query, s.values)));
    const failed = results.find((result): result is PromiseRejectedResult => result.status === "rejected");
    if (failed) throw failed.reason;
    await db.execute("COMMIT");
  } catch (error) {
    await db.execute("ROLLBACK").catch(() => undefined);
    throw error;
  }
}

interface Row {
  id: string | null;
  metadata: string | null;
  progress: number | null;
  status: UploadStatus | null;
  filename: string | null;
  chunk_index: number | null;
  start_byte: number | null;
  end_byte: number | null;
  chunk_state: UploadPartState | null;
  etag: string | null;
}

function parseMetadata(text: string | null): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text ?? "{}");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The user's saved state; a user who never saved has none (no uploads). */
async function retrieve(db: IpcDatabase, userId: string): Promise<UploadState> {
  const rows = await db.select<Row>(RETRIEVE, [userId]);
  const uploads = new Map<string, Upload>();
  for (const row of rows) {
    if (row.id === null) continue;
    let upload = uploads.get(row.id);
    if (!upload) {
      upload = {
        id: row.id,
        status: row.status ?? "idle",
        fileName: row.filename ?? "",
        metadata: parseMetadata(row.metadata),
        progress: row.progress ?? 0,
        parts: [],
      };
      uploads.set(row.id, upload);
    }
    if (row.chunk_index === null || row.start_byte === null || row.chunk_state === null) continue;
    upload.parts.push({
      index: row.chunk_index,
      range: { start: row.start_byte, end: row.end_byte },
      state: row.chunk_state,
      etag: row.etag,
    });
  }
  return { uploads: [...uploads.values()] };
}

export const uploadStateStore = { store, retrieve };
