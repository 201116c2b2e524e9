import { NativeProxy, type NativeEvent, type UnlistenFn } from "./NativeProxy";

/**
 * Subscribes for the life of an effect and returns its clean-up. A clean-up
 * that runs before the host has answered unsubscribes as soon as it does.
 * A failed subscription is left to surface as an unhandled rejection: that
 * event is then simply never delivered.
 */
export function subscribeWhileMounted<T>(event: string, handler: (event: NativeEvent<T>) => void): UnlistenFn {
  let mounted = true;
  let unlisten: UnlistenFn | undefined;
  void NativeProxy.listen<T>(event, handler).then((fn) => {
    if (mounted) unlisten = fn;
    else fn();
  });
  return () => {
    mounted = false;
    unlisten?.();
  };
}
