import { ServerErrorPage } from "../errors/ServerErrorPage";

export default function NotFoundPage() {
  return <ServerErrorPage title="Page not found" message="This part of Zelk Trelvo does not exist. Relaunch the application to start over." />;
}
