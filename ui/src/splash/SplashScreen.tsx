import type { ReactNode } from "react";
import logo from "../../assets/generated/logo.png";
import { useEnvironment } from "../environment/EnvironmentProvider";
import { useSplashProgress } from "./SplashProgress";

/** The first window: mark, name, the current stage and its progress. */
export function SplashScreen({ children }: { children: ReactNode }) {
  const { state } = useSplashProgress();
  const environment = useEnvironment();
  return (
    <main className="splash">
      <div className="splash__brand">
        <img src={logo.src} width={96} height={96} alt="" className="splash__logo" />
        <h1 className="splash__title">Zelk Trelvo</h1>
        <p className="splash__subtitle">Orvella Upload Manager</p>
      </div>
      {children}
      <div className="splash__footer">
        <div className="splash__stage" aria-live="polite">
          {state.stage}
        </div>
        <div
          className="progress"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={state.progress}
        >
          <div className="progress__bar" style={{ width: `${state.progress}%` }} />
        </div>
        <div className="splash__version">
          Version {environment.appVersion}
          {environment.name !== "prod" && <span className="env-badge">{environment.name.toUpperCase()}</span>}
        </div>
      </div>
    </main>
  );
}
