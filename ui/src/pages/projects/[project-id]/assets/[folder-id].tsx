import Link from "next/link";
import { useRouter } from "next/router";
import { useEnvironment } from "../../../../environment/EnvironmentProvider";
import { AppLayout } from "../../../../layout/AppLayout";
import { ExternalLink } from "../../../../layout/ExternalLink";

function single(value: string | string[] | undefined): string {
  return Array.isArray(value) ? (value[0] ?? "") : (value ?? "");
}

export default function FolderPage() {
  const { query } = useRouter();
  const profile = useEnvironment();
  const projectId = single(query["project-id"]);
  const folderId = single(query["folder-id"]);
  return (
    <AppLayout title="Folder">
      <nav className="breadcrumbs" aria-label="Location">
        <Link href="/projects" className="link">
          Projects
        </Link>
        {[projectId, folderId].filter(Boolean).map((segment, index) => (
          <span key={index} className="breadcrumbs__segment">
            <span aria-hidden="true">/</span>
            <span>{segment}</span>
          </span>
        ))}
      </nav>
      <section className="empty-state">
        <h2>This folder is empty here</h2>
        <p>Folder contents and uploads into this folder are not connected in this build.</p>
        {projectId && (
          <p className="empty-state__hint">
            <ExternalLink href={profile.remotePath(`/projects/${encodeURIComponent(projectId)}`)}>
              Open the project in the browser
            </ExternalLink>
          </p>
        )}
      </section>
    </AppLayout>
  );
}
