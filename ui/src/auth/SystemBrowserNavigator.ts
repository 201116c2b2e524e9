import { NativeProxy } from "../bridge/NativeProxy";

/**
 * Opens a sign-in address in the system browser. The answer comes back later
 * as a deep link, so navigate() only settles when the flow closes the navigator.
 */
export class SystemBrowserNavigator {
  private waiting: Array<() => void> = [];

  navigate(address: string): Promise<void> {
    // Not awaited and not caught: if the browser cannot be opened, the navigator keeps waiting.
    void NativeProxy.invoke("plugin:shell|open", { path: address });
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  close(): void {
    const waiting = this.waiting;
    this.waiting = [];
    waiting.forEach((resolve) => resolve());
  }
}

/** One navigator for the whole run, shared by the sign-in pages. */
export const systemBrowserNavigator = new SystemBrowserNavigator();
