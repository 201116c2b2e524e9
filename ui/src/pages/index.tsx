import Link from "next/link";
import { useEnvironment } from "../environment/EnvironmentProvider";
import { AppLayout } from "../layout/AppLayout";
import { ExternalLink } from "../layout/ExternalLink";

export default function UploadManagerPage() {
  const profile = useEnvironment();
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
    </AppLayout>
  );
}
