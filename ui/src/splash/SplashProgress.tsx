import { createContext, useContext, useMemo, useState, type ReactNode } from "react";

export interface SplashState {
  stage: string;
  /** 0 to 100. */
  progress: number;
}

export interface SplashControls {
  setStage(stage: string): void;
  setProgress(progress: number): void;
}

interface SplashProgressValue extends SplashControls {
  state: SplashState;
}

const SplashProgressContext = createContext<SplashProgressValue | null>(null);

export const INITIAL_SPLASH_STATE: SplashState = { stage: "Starting...", progress: 5 };

export function SplashProgressProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<SplashState>(INITIAL_SPLASH_STATE);
  const value = useMemo<SplashProgressValue>(
    () => ({
      state,
      setStage: (stage) => setState((current) => ({ ...current, stage })),
      setProgress: (progress) => setState((current) => ({ ...current, progress })),
    }),
    [state],
  );
  return <SplashProgressContext.Provider value={value}>{children}</SplashProgressContext.Provider>;
}

export function useSplashProgress(): SplashProgressValue {
  const value = useContext(SplashProgressContext);
  if (!value) throw new Error("useSplashProgress must be used within SplashProgressProvider");
  return value;
}
