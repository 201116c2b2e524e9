import Link from "next/link";
import { useEnvironment } from "../environment/EnvironmentProvider";
import { AppLayout } from "../layout/AppLayout";
import { ExternalLink } from "../layout/ExternalLink";
import { useUploadState } from "../uploads/ResumeableAssetUploadProvider";
import type { Upload } from "../uploads/UploadState";

function UploadList({ uploads }: { uploads: Upload[] }) {
  return (
    <ul className="upload-list" aria-label="Uploads">
      {uploads.map((upload) => (
        <li key={upload.id} className="upload-list__item" data-upload-id={upload.id}>
          <span className="upload-list__name">{upload.fileName}</span>
          <span className="upload-list__status">{upload.status}</span>
          <progress className="upload-list__progress" max={1} value={upload.progress} />
          <span className="upload-list__percent">{Math.round(upload.progress * 100)} %</span>
        </li>
      ))}
    </ul>
  );
}

export default function UploadManagerPage() {
  const profile = useEnvironment();
  const { state } = useUploadState();
  return (
    <AppLayout title="Uploads">
      <div className="toolbar">
        <button type="button" className="button button--ghost" disabled>
          Pause all
        </button>
        <button type="button" className="button button--ghost" disabled>
          Resume all
        </button>
        <button type="button" className="button button--ghost" disabled>
          Clear completed
        </button>
      </div>
      {state.uploads.length > 0 ? (
        <UploadList uploads={state.uploads} />
      ) : (
        <section className="empty-state">
          <h2>No uploads yet</h2>
          <p>Open a project folder and drop your capture files there to upload them.</p>
          <div className="button-row">
            <Link href="/projects" className="button">
              Browse projects
            </Link>
          </div>
          <p className="empty-state__hint">
            Looking for your data? <ExternalLink href={profile.remotePath("/")}>Open Zelk Cloud in your browser</ExternalLink>
          </p>
        </section>
      )}
    </AppLayout>
  );
}
