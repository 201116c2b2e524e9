import { finalizeLogin } from "../shell/windowFlow";
import type { SplashControls } from "./SplashProgress";

export const SPLASH_CLOSING_STAGE = "Getting things ready...";

/**
 * The last steps of the splash: 95 % at once, 100 % after `delayMs`, then the
 * host is told to open the main window. Returns a cancel for an unmounted splash.
 */
export function closeSplashScreen(splash: SplashControls, delayMs: number): () => void {
  splash.setStage(SPLASH_CLOSING_STAGE);
  splash.setProgress(95);
  const timer = setTimeout(() => {
    splash.setProgress(100);
    finalizeLogin();
  }, delayMs);
  return () => clearTimeout(timer);
}
