import { useEffect } from "react";
import { NativeProxy } from "./NativeProxy";

/**
 * Keeps the system awake while uploads may run. Neither call is awaited: the
 * host refuses the unblock, so in practice the block lasts until the process ends.
 */
export function useNoSleep(): void {
  useEffect(() => {
    void NativeProxy.invoke("plugin:nosleep|block", { noSleepType: "PreventUserIdleSystemSleep" });
    return () => {
      void NativeProxy.invoke("plugin:nosleep|unblock");
    };
  }, []);
}
