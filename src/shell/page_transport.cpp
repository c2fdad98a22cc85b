#include "shell/page_transport.hpp"

namespace velmoria::shell {

const std::string_view page_transport_script = R"js((() => {
  'use strict';
  if (window.__velmoria) return;
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.velmoria;
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  function invoke(cmd, args) {
    if (!handler) return Promise.reject(new Error('The launcher bridge is not available.'));
    let message;
    try {
      message = {cmd: String(cmd), args: args === undefined ? {} : args};
    } catch (error) {
      return Promise.reject(error);
    }
    return handler.postMessage(message).then(
        (text) => typeof text === 'string' ? JSON.parse(text) : null,
        (error) => { throw new Error(error instanceof Error ? error.message : String(error)); });
  }

  async function listen(event, callback) {
    const name = String(event);
    const id = nextId++;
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

  Object.defineProperty(window, '__velmoria', {
    value: Object.freeze({invoke, listen, unlisten, _dispatch: dispatch}),
    writable: false,
    configurable: false,
  });
})();
)js";

}  // namespace velmoria::shell
