import { NativeProxy } from "../bridge/NativeProxy";

// Not caught: if the host refuses, the error screen simply stays as it is.

export function closeApplication(): void {
  void NativeProxy.invoke("plugin:process|exit", { code: 0 });
}

export function relaunchApplication(): void {
  void NativeProxy.invoke("plugin:process|restart");
}
