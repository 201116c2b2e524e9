import { closeApplication, relaunchApplication } from "./processActions";

interface Props {
  title?: string;
  message?: string;
  /** A second paragraph, for what the user can do about it. */
  hint?: string;
  /** Off where a relaunch would fail the same way (it starts with the same arguments). */
  relaunch?: boolean;
}

/** Full-window error with the ways out the host offers. */
export function ServerErrorPage({
  title = "Something went wrong",
  message = "The application ran into a problem it cannot recover from. Relaunch it to try again.",
  hint,
  relaunch = true,
}: Props) {
  return (
    <main className="error-page">
      <div className="error-page__panel">
        <div className="error-page__code" aria-hidden="true">
          !
        </div>
        <h1>{title}</h1>
        <p>{message}</p>
        {hint ? <p>{hint}</p> : null}
        <div className="button-row">
          <button type="button" className="button button--ghost" onClick={closeApplication}>
            Close
          </button>
          {relaunch ? (
            <button type="button" className="button" onClick={relaunchApplication}>
              Relaunch Application
            </button>
          ) : null}
        </div>
      </div>
    </main>
  );
}
