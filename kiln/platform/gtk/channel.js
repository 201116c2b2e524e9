// Runs in the framework's own script world of the top frame only: the page
// cannot reach the message channel, and subframes have no way in at all.
(() => {
  const channel = window.webkit.messageHandlers.kiln;
  const answer = (detail) => document.dispatchEvent(new CustomEvent("kiln:answer", { detail }));
  document.addEventListener("kiln:call", (event) => {
    const text = String(event.detail);
    const cut = text.indexOf("\n");
    if (cut < 0) return; // no id to answer to: not a call of the page's bridge
    const id = text.slice(0, cut);
    channel
      .postMessage([text.slice(cut + 1), location.origin, location.href])
      .then(
        (json) => answer(id + "\n1" + json),
        (error) => answer(id + "\n0" + (error && error.message !== undefined ? error.message : String(error))),
      );
  });
})();
