// The page's side of the host bridge. It talks to the backend only through
// events on the document; the backend's channel lives in a script world the
// page cannot reach, so every call's origin is vouched for by the engine.
(() => {
  if (window.__KILN_INTERNALS__) return;
  const pending = new Map();
  const callbacks = new Map();
  let next = 1;

  document.addEventListener("kiln:answer", (event) => {
    const text = event.detail;
    const cut = text.indexOf("\n");
    const id = Number(text.slice(0, cut));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const body = text.slice(cut + 2);
    if (text[cut + 1] === "1") call.resolve(JSON.parse(body));
    else call.reject(body);
  });

  // Everything the host sent in one loop turn arrives as one array.
  document.addEventListener("kiln:events", (event) => {
    for (const envelope of JSON.parse(event.detail)) {
      const callback = callbacks.get(envelope.handler);
      if (callback) callback({ event: envelope.event, id: envelope.id, payload: envelope.payload });
    }
  });

  const internals = {
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve, reject });
        const detail = id + "\n" + JSON.stringify({ cmd, args });
        document.dispatchEvent(new CustomEvent("kiln:call", { detail }));
      });
    },
    transformCallback(callback, once = false) {
      const id = next++;
      callbacks.set(id, once ? (value) => { callbacks.delete(id); callback(value); } : callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  Object.defineProperty(window, "__KILN_INTERNALS__", { value: Object.freeze(internals) });
})();
