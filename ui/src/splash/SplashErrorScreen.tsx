import { closeApplication, relaunchApplication } from "../errors/processActions";

/** Shown in place of the splash's progress when starting up failed. */
export function SplashErrorScreen({ message = "Zelk Trelvo could not be started." }: { message?: string }) {
  return (
    <div className="splash__error" role="alert">
      <p>{message}</p>
      <div className="button-row">
        <button type="button" className="button button--ghost" onClick={closeApplication}>
          Close
        </button>
        <button type="button" className="button" onClick={relaunchApplication}>
          Relaunch
        </button>
      </div>
    </div>
  );
}
