import { NativeProxy } from "../bridge/NativeProxy";

/** Opens an address in the system browser; the web view itself never leaves the interface. */
export function openInBrowser(address: string): void {
  void NativeProxy.invoke("plugin:shell|open", { path: address });
}
