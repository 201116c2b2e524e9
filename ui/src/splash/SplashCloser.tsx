import { useEffect, useRef } from "react";
import { closeSplashScreen } from "./closeSplashScreen";
import { useSplashProgress, type SplashControls } from "./SplashProgress";

export const SPLASH_CLOSE_DELAY_MS = 1000;

/** Mounted once the user is known to be signed in: finishes the splash. */
export function SplashCloser() {
  const splash = useSplashProgress();
  const controls = useRef<SplashControls>(splash);
  controls.current = splash;

  useEffect(
    () =>
      closeSplashScreen(
        {
          setStage: (stage) => controls.current.setStage(stage),
          setProgress: (progress) => controls.current.setProgress(progress),
        },
        SPLASH_CLOSE_DELAY_MS,
      ),
    [],
  );
  return null;
}
