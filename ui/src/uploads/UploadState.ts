/** How far an upload has come, as the upload engine reports it. */
export type UploadStatus = "paused" | "idle" | "uploading" | "error" | "complete";

/** "staged": ready to send; "uploading": on its way; "uploaded": the server has it (with its entity tag). */
export type UploadPartState = "staged" | "uploading" | "uploaded";

export interface UploadPart {
  index: number;
  /** Byte range of the file, end exclusive; null when the engine has not cut it yet. */
  range: { start: number; end: number | null } | null;
  state: UploadPartState;
  etag: string | null;
}

export interface Upload {
  id: string;
  status: UploadStatus;
  fileName: string;
  /** Where the file goes and what it is, as the cloud API wants it; kept as JSON. */
  metadata: Record<string, unknown>;
  /** 0 to 1. */
  progress: number;
  parts: UploadPart[];
}

/** The interface's model of the user's uploads, the part of it that survives a restart. */
export interface UploadState {
  uploads: Upload[];
}

export const EMPTY_UPLOAD_STATE: UploadState = { uploads: [] };

/** Overall progress: the mean of the uploads' progress, 0 without uploads. */
export function overallProgress(state: UploadState): number {
  if (state.uploads.length === 0) return 0;
  return state.uploads.reduce((sum, upload) => sum + upload.progress, 0) / state.uploads.length;
}
