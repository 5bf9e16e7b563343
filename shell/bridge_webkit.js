// The page's side of the window door. The web view runs this at document start in every frame of
// the pages' own origin, before any page script, called with this window's facts:
//   { token: the window's secret, label: the window's label, version: the running version }.
// It installs window.__QUORVELLE__:
//   invoke(cmd, args) -> Promise: resolves with the command's JSON value; rejects with the message
//                        text exactly as answered. args: an object (absent: {}); raw bytes (an
//                        ArrayBuffer, a typed array or an array) go as a bytes payload.
//   listen(event, handler) -> unlisten function; handler(payload) for each back-end event.
//   window: label; minimize(), toggleMaximize(), close() (a close request), destroy() (closes for
//           good), hide(), setFocus(), startDragging(), isMaximized() -> Promise<boolean>,
//           isMinimized(), isFocused(), isVisible(), innerSize() -> {width, height},
//           scaleFactor(); onResized(handler) and onCloseRequested(handler) -> unlisten function.
//           Every operation answers with a Promise. While a close handler is registered, a close
//           request waits for the handlers (each may be async and gets an event whose
//           preventDefault() keeps the window open); unless one prevented it, the window is then
//           destroyed.
//   paths: documentDir() -> Promise<text>; join(...parts) -> Promise<text>.
//   version: the running version.
// Elements marked with the attribute data-drag-region move the window when pressed with the main
// button (outside buttons, links and form fields inside them) and toggle maximise on a
// double-click.
// The shell answers each message with {"ok": value} or {"err": "message"} as JSON text, and calls
// __event(name, payload) and __window(name, payload) to deliver events.
(function (boot) {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quorvelle;
  if (!channel || window.__QUORVELLE__) return;
  // Kept before any page script runs, so that nothing the page does later can come between.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;

  function send(message) {
    message.t = boot.token;
    let sent;
    try {
      sent = post(message);
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return sent.then(
      (reply) => {
        const answer = typeof reply === "string" ? parse(reply) : reply;
        if (answer && Object.prototype.hasOwnProperty.call(answer, "err")) throw answer.err;
        return answer ? answer.ok : undefined;
      },
      (e) => {
        throw String((e && e.message) || e);
      },
    );
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  function invoke(cmd, args) {
    if (typeof cmd !== "string" || cmd === "") return Promise.reject("comando inválido");
    if (args === undefined || args === null) return send({ kind: "invoke", cmd, args: {} });
    if (isBytes(args)) return send({ kind: "invoke", cmd, bytes: true });
    if (typeof args !== "object") return Promise.reject("argumentos inválidos para " + cmd + ": esperado um objeto");
    return send({ kind: "invoke", cmd, args });
  }

  function operation(op, args) {
    return send({ kind: "window", op, args: args || {} });
  }

  // name -> Set of handlers
  function registry() {
    const byName = new Map();
    return {
      add(name, handler) {
        if (!byName.has(name)) byName.set(name, new Set());
        // Each registration is its own entry, also for a handler registered twice.
        const entry = { handler };
        byName.get(name).add(entry);
        return () => {
          const set = byName.get(name);
          if (set) set.delete(entry);
        };
      },
      entries(name) {
        return Array.from(byName.get(name) || []);
      },
      count(name) {
        const set = byName.get(name);
        return set ? set.size : 0;
      },
    };
  }

  const events = registry();
  const windowEvents = registry();

  function report(e) {
    console.error(e);
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen: handler must be a function");
    return events.add(String(event), handler);
  }

  let holding = false;
  function holdChanged() {
    const hold = windowEvents.count("close-requested") > 0;
    if (hold === holding) return;
    holding = hold;
    operation("holdClose", { hold }).catch(report);
  }

  let closing = false;
  async function closeRequested() {
    if (closing) return;
    closing = true;
    const event = {
      defaultPrevented: false,
      preventDefault() {
        this.defaultPrevented = true;
      },
    };
    try {
      for (const { handler } of windowEvents.entries("close-requested")) {
        try {
          await handler(event);
        } catch (e) {
          report(e);
        }
      }
      if (!event.defaultPrevented) await operation("destroy");
    } catch (e) {
      report(e);
    } finally {
      closing = false;
    }
  }

  const win = Object.freeze({
    label: boot.label,
    minimize: () => operation("minimize"),
    toggleMaximize: () => operation("toggleMaximize"),
    close: () => operation("close"),
    destroy: () => operation("destroy"),
    hide: () => operation("hide"),
    setFocus: () => operation("setFocus"),
    startDragging: () => operation("startDragging"),
    isMaximized: () => operation("isMaximized"),
    isMinimized: () => operation("isMinimized"),
    isFocused: () => operation("isFocused"),
    isVisible: () => operation("isVisible"),
    innerSize: () => operation("innerSize"),
    scaleFactor: () => operation("scaleFactor"),
    onResized(handler) {
      if (typeof handler !== "function") throw new TypeError("onResized: handler must be a function");
      return windowEvents.add("resized", handler);
    },
    onCloseRequested(handler) {
      if (typeof handler !== "function") throw new TypeError("onCloseRequested: handler must be a function");
      const remove = windowEvents.add("close-requested", handler);
      holdChanged();
      return () => {
        remove();
        holdChanged();
      };
    },
  });

  const paths = Object.freeze({
    documentDir: () => operation("documentDir"),
    join: (...parts) => {
      const kept = parts.map(String).filter((p) => p !== "");
      return Promise.resolve(kept.join("/").replace(/\/{2,}/g, "/"));
    },
  });

  function deliver(set, name, payload) {
    for (const { handler } of set.entries(name)) {
      try {
        handler(payload);
      } catch (e) {
        report(e);
      }
    }
  }

  const api = {};
  const fixed = (value) => ({ value, enumerable: true, writable: false, configurable: false });
  const hidden = (value) => ({ value, enumerable: false, writable: false, configurable: false });
  Object.defineProperties(api, {
    invoke: fixed(invoke),
    listen: fixed(listen),
    window: fixed(win),
    paths: fixed(paths),
    version: fixed(boot.version),
    __event: hidden((name, payload) => deliver(events, name, payload)),
    __window: hidden((name, payload) => {
      if (name === "close-requested") closeRequested();
      else deliver(windowEvents, name, payload);
    }),
  });
  Object.defineProperty(window, "__QUORVELLE__", fixed(Object.freeze(api)));

  // Drag regions: pressing moves the window, a double-click toggles maximise.
  const interactive = "button, a, input, textarea, select, option, label, [contenteditable], [data-no-drag]";
  window.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const region = e.target.closest("[data-drag-region]");
    if (!region) return;
    const control = e.target.closest(interactive);
    if (control && region.contains(control)) return;
    e.preventDefault();
    (e.detail === 2 ? operation("toggleMaximize") : operation("startDragging")).catch(report);
  });
})
