// The relay script that carries calls and replies between the page and the bridge world.
#include "shell/page_transport.hpp"

namespace velmoria::shell {

// Calls cross from the page's world to the bridge world as DOM events on the
// window, the one object both worlds share. Only scripts of this very document
// can fire them: a frame of another origin cannot reach the window's events.
// The detail is a string, so nothing of one world's objects reaches the other.
//   call:  "<id> <the call as JSON text>"   (the relay marks it taken)
//   reply: "<id> ok <the result's JSON text>" or "<id> error <error text>"

const std::string_view page_transport_script = R"js((() => {
  'use strict';
  if (window.__velmoria) return;
  const CALL = 'velmoria:call';
  const REPLY = 'velmoria:reply';
  // Taken before the page's own scripts run; JSON.parse keeps no receiver.
  const parseJson = JSON.parse;
  const listeners = new Map();  // event name -> Map(id -> handler)
  const pending = new Map();    // call id -> {resolve, reject}
  let nextListener = 1;
  let nextCall = 1;

  window.addEventListener(REPLY, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const space = text.indexOf(' ');
    const id = Number(text.slice(0, space));
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    const rest = text.slice(space + 1);
    if (rest.startsWith('ok ')) {
      try {
        waiting.resolve(JSON.parse(rest.slice(3)));
      } catch (error) {
        waiting.reject(error);
      }
    } else {
      waiting.reject(new Error(rest.startsWith('error ') ? rest.slice(6) : rest));
    }
  });

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify({cmd: String(cmd), args: args === undefined ? {} : args});
    } catch (error) {
      return Promise.reject(error);
    }
    const id = nextCall++;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject});
      const call = new CustomEvent(CALL, {detail: id + ' ' + text, cancelable: true});
      // The relay takes the call by cancelling it; nobody took it: no bridge.
      if (window.dispatchEvent(call)) {
        pending.delete(id);
        reject(new Error('The launcher bridge is not available.'));
      }
    });
  }

  async function listen(event, callback) {
    const name = String(event);
    const id = nextListener++;
    let handlers = listeners.get(name);
    if (!handlers) {
      handlers = new Map();
      listeners.set(name, handlers);
      await invoke('shell:event.listen', {event: name});
    }
    handlers.set(id, callback);
    return id;
  }

  async function unlisten(id) {
    for (const [name, handlers] of listeners) {
      if (!handlers.delete(id)) continue;
      if (handlers.size === 0) {
        listeners.delete(name);
        await invoke('shell:event.unlisten', {event: name});
      }
      return;
    }
  }

  function dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const callback of Array.from(handlers.values())) {
      try {
        callback(payload);
      } catch (error) {
        console.error('event handler for ' + event + ' failed:', error);
      }
    }
  }

  // A batch of native events: the JSON text of its [event, payload] entries.
  function dispatchBatch(batch) {
    for (const [event, payload] of parseJson(String(batch))) dispatch(event, payload);
  }

  Object.defineProperty(window, '__velmoria', {
    value: Object.freeze({invoke, listen, unlisten, _dispatch: dispatch, _dispatchBatch: dispatchBatch}),
    writable: false,
    configurable: false,
  });
})();
)js";

const std::string_view page_bridge_relay_script = R"js((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.velmoria;
  if (!handler) return;
  const answer = (id, text) =>
      window.dispatchEvent(new CustomEvent('velmoria:reply', {detail: id + ' ' + text}));
  window.addEventListener('velmoria:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const space = text.indexOf(' ');
    const id = text.slice(0, space);
    if (space <= 0 || !/^[0-9]+$/.test(id)) return;
    event.preventDefault();
    handler.postMessage(text.slice(space + 1)).then(
        (result) => answer(id, 'ok ' + (typeof result === 'string' ? result : 'null')),
        (error) => answer(id, 'error ' + (error instanceof Error ? error.message : String(error))));
  });
})();
)js";

}  // namespace velmoria::shell
