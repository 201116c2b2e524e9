import { useEffect, useRef, useState, type ReactNode } from "react";
import { NativeProxy } from "../bridge/NativeProxy";
import { useSplashProgress, type SplashControls } from "./SplashProgress";

export const UPDATE_CHECK_FAILED_STAGE = "An error occured while checking for updates...";
/** Lets the user read the last stage before the splash moves on. */
export const UPDATE_GATE_DELAY_MS = 1000;

/** The updater's description of an available update. */
export interface AvailableUpdate {
  rid: number;
  version: string;
}

/** A message on the download's progress channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

function downloadProgress(splash: SplashControls): (message: DownloadEvent) => void {
  let total = 0;
  let received = 0;
  return (message) => {
    if (message.event === "Started") total = message.data.contentLength ?? 0;
    else if (message.event === "Progress") received += message.data.chunkLength;
    if (total > 0) splash.setProgress(Math.min(90, 10 + Math.round((80 * received) / total)));
  };
}

/**
 * Checks for an update; an available one is installed at once and the program
 * restarts. Any failure on the way, a refusal included, only changes the stage:
 * the program must still start without the update server.
 */
export async function checkForUpdate(splash: SplashControls): Promise<void> {
  splash.setStage("Checking for updates...");
  splash.setProgress(10);
  try {
    const update = await NativeProxy.invoke<AvailableUpdate | null>("plugin:updater|check");
    if (update) {
      splash.setStage(`Downloading update ${update.version}...`);
      const channel = NativeProxy.channel<DownloadEvent>(downloadProgress(splash));
      try {
        await NativeProxy.invoke("plugin:updater|download_and_install", { onEvent: channel.id, rid: update.rid });
      } finally {
        channel.close();
      }
      splash.setStage("Restarting...");
      await NativeProxy.invoke("plugin:process|restart");
      return;
    }
    splash.setStage("Checking your session...");
    splash.setProgress(50);
  } catch (error) {
    console.error("[updater]: update check failed:", error);
    splash.setStage(UPDATE_CHECK_FAILED_STAGE);
  }
}

/** Holds its children back until the update check is over, and a moment longer. */
export function UpdateGate({ children }: { children: ReactNode }) {
  const splash = useSplashProgress();
  const controls = useRef<SplashControls>(splash);
  controls.current = splash;
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let mounted = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void checkForUpdate({
      setStage: (stage) => controls.current.setStage(stage),
      setProgress: (progress) => controls.current.setProgress(progress),
    }).then(() => {
      if (mounted) timer = setTimeout(() => setOpen(true), UPDATE_GATE_DELAY_MS);
    });
    return () => {
      mounted = false;
      clearTimeout(timer);
    };
  }, []);

  return open ? <>{children}</> : null;
}
