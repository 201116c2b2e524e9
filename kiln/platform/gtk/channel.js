// Runs in the framework's own script world of the top frame only: the page
// cannot reach the message channel, and subframes have no way in at all.
// A call goes out as one text, "origin\nhref\nbody", and comes back as one
// text, "1" + JSON or "0" + error: plain strings cross the engine fastest.
(() => {
  const channel = window.webkit.messageHandlers.kiln;
  const answer = (detail) => document.dispatchEvent(new CustomEvent("kiln:answer", { detail }));
  document.addEventListener("kiln:call", (event) => {
    const text = String(event.detail);
    const cut = text.indexOf("\n");
    if (cut < 0) return; // no id to answer to: not a call of the page's bridge
    const id = text.slice(0, cut);
    channel
      .postMessage(location.origin + "\n" + location.href + "\n" + text.slice(cut + 1))
      .then(
        (reply) => answer(id + "\n" + reply),
        (error) => answer(id + "\n0" + (error && error.message !== undefined ? error.message : String(error))),
      );
  });
})();
