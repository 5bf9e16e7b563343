// The page-side bridge of the loopback door (`quorvelle serve`): window.__QUORVELLE__ over fetch
// and server-sent events. Loaded by the door as the first script of every page, before the page's
// own modules run.
//
// The door's address carries a per-start token in the fragment (#token=…), which the browser never
// sends to the server. It is moved to this tab's session storage (so a reload keeps working) and
// removed from the address, since the page's routes live in the fragment; whatever follows
// "&" becomes the fragment. Every call sends it in a header; the event stream in its query, since
// an EventSource cannot set headers.
(() => {
  "use strict";
  const TOKEN_KEY = "quorvelle.serve.token";
  const VERSION = "__QUORVELLE_VERSION__";

  let token = "";
  try {
    token = sessionStorage.getItem(TOKEN_KEY) || "";
  } catch {
    token = "";
  }

  // Takes a token out of the address before the router reads it: at load, and on every fragment
  // change (opening the printed address again in this tab changes only the fragment, so this
  // script does not run again). The route after "&" stays, else Início. A token other than the
  // one held is kept and the page reloads, so that every call and the event stream carry it.
  function token_take() {
    const given = /^#token=([0-9a-f]{64})(?:&(.*))?$/.exec(location.hash);
    if (!given) return false;
    const fresh = given[1] !== token;
    token = given[1];
    try {
      sessionStorage.setItem(TOKEN_KEY, token);
    } catch {
      // Without session storage the token lasts until the page is reloaded.
    }
    history.replaceState(history.state, "", location.pathname + location.search + "#" + (given[2] || "/"));
    return fresh;
  }
  token_take();
  // Registered before any page script, so these run before the router's own listeners.
  const on_fragment = () => {
    if (token_take()) location.reload();
  };
  window.addEventListener("popstate", on_fragment);
  window.addEventListener("hashchange", on_fragment);

  async function send(request) {
    let response;
    try {
      response = await fetch("/invoke", request);
    } catch (e) {
      throw "sem conexão com o Quorvelle: " + String((e && e.message) || e);
    }
    const text = await response.text();
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      throw text || response.status + " " + response.statusText;
    }
    if (answer && Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
    throw answer && typeof answer.err === "string" ? answer.err : text;
  }

  // Resolves with the command's JSON value; rejects with its message text exactly as answered.
  // args: an object (absent: {}); raw bytes (an ArrayBuffer, a typed array or an array) go as a
  // bytes payload.
  function invoke(cmd, args) {
    if (typeof cmd !== "string" || cmd === "") return Promise.reject("comando inválido");
    const request = { method: "POST", cache: "no-store", credentials: "omit", headers: { "X-Quorvelle-Token": token } };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args)) {
      request.headers["Content-Type"] = "application/octet-stream";
      request.headers["X-Quorvelle-Command"] = cmd;
      request.body = Array.isArray(args) ? new Uint8Array(args) : args;
    } else if (args === undefined || args === null) {
      request.headers["Content-Type"] = "application/json";
      request.body = JSON.stringify({ cmd, args: {} });
    } else if (typeof args !== "object") {
      return Promise.reject("argumentos inválidos para " + cmd + ": esperado um objeto");
    } else {
      request.headers["Content-Type"] = "application/json";
      request.body = JSON.stringify({ cmd, args });
    }
    return send(request);
  }

  // One stream for the page; each event name gets one listener on it, which calls the handlers.
  const handlers = new Map();
  const stream = new EventSource("/events?token=" + encodeURIComponent(token));

  // Calls `handler` with the payload of each `event`; returns the function that stops it.
  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen: handler must be a function");
    const name = String(event);
    let entries = handlers.get(name);
    if (!entries) {
      entries = new Set();
      handlers.set(name, entries);
      const current = entries;
      stream.addEventListener(name, (message) => {
        let payload = null;
        try {
          payload = JSON.parse(message.data);
        } catch {
          payload = message.data;
        }
        for (const entry of [...current]) {
          try {
            entry.handler(payload);
          } catch (e) {
            console.error(e);
          }
        }
      });
    }
    // Each registration is its own entry, also for a handler registered twice.
    const entry = { handler };
    entries.add(entry);
    return () => {
      entries.delete(entry);
    };
  }

  // A browser tab is not a window of ours: moving, sizing and closing do nothing, the queries
  // answer what the tab knows, a close request never comes, and a resize of the tab is reported.
  const done = () => Promise.resolve();
  const win = Object.freeze({
    label: "main",
    minimize: done,
    toggleMaximize: done,
    close: done,
    destroy: done,
    hide: done,
    setFocus: done,
    startDragging: done,
    isMaximized: () => Promise.resolve(false),
    isMinimized: () => Promise.resolve(false),
    isFocused: () => Promise.resolve(document.hasFocus()),
    isVisible: () => Promise.resolve(document.visibilityState === "visible"),
    innerSize: () =>
      Promise.resolve({
        width: Math.round(window.innerWidth * window.devicePixelRatio),
        height: Math.round(window.innerHeight * window.devicePixelRatio),
      }),
    scaleFactor: () => Promise.resolve(window.devicePixelRatio),
    onResized(handler) {
      if (typeof handler !== "function") throw new TypeError("onResized: handler must be a function");
      const listener = () => {
        try {
          handler({
            width: Math.round(window.innerWidth * window.devicePixelRatio),
            height: Math.round(window.innerHeight * window.devicePixelRatio),
          });
        } catch (e) {
          console.error(e);
        }
      };
      window.addEventListener("resize", listener);
      return () => window.removeEventListener("resize", listener);
    },
    onCloseRequested(handler) {
      if (typeof handler !== "function") throw new TypeError("onCloseRequested: handler must be a function");
      return () => {};
    },
  });

  // The browser knows no folders of the user's; joining needs none.
  const paths = Object.freeze({
    documentDir: () => Promise.reject("a pasta Documentos não está disponível no navegador"),
    join: (...parts) => {
      const kept = parts.map(String).filter((p) => p !== "");
      return Promise.resolve(kept.join("/").replace(/\/{2,}/g, "/"));
    },
  });

  const fixed = (value) => ({ value, enumerable: true, writable: false, configurable: false });
  const api = {};
  Object.defineProperties(api, {
    invoke: fixed(invoke),
    listen: fixed(listen),
    window: fixed(win),
    paths: fixed(paths),
    version: fixed(VERSION),
  });
  Object.defineProperty(window, "__QUORVELLE__", fixed(Object.freeze(api)));
})();
