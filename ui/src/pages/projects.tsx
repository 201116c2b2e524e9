import { useEnvironment } from "../environment/EnvironmentProvider";
import { AppLayout } from "../layout/AppLayout";
import { ExternalLink } from "../layout/ExternalLink";

export default function ProjectsPage() {
  const profile = useEnvironment();
  return (
    <AppLayout title="Projects">
      <section className="empty-state">
        <h2>No projects to show</h2>
        <p>The project list of this build is not connected to Zelk Cloud yet.</p>
        <p className="empty-state__hint">
          <ExternalLink href={profile.remotePath("/projects")}>Open your projects in the browser</ExternalLink>
        </p>
      </section>
    </AppLayout>
  );
}
