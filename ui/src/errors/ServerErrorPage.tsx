import { closeApplication, relaunchApplication } from "./processActions";

interface Props {
  title?: string;
  message?: string;
}

/** Full-window error with the two ways out the host offers. */
export function ServerErrorPage({
  title = "Something went wrong",
  message = "The application ran into a problem it cannot recover from. Relaunch it to try again.",
}: Props) {
  return (
    <main className="error-page">
      <div className="error-page__panel">
        <div className="error-page__code" aria-hidden="true">
          !
        </div>
        <h1>{title}</h1>
        <p>{message}</p>
        <div className="button-row">
          <button type="button" className="button button--ghost" onClick={closeApplication}>
            Close
          </button>
          <button type="button" className="button" onClick={relaunchApplication}>
            Relaunch Application
          </button>
        </div>
      </div>
    </main>
  );
}
