// Lines the page writes into the launcher's diagnostic log, and the hooks that
// report what would otherwise vanish (uncaught errors, rejections, input).
import { invoke } from './bridge';

// The shell's own drag operation: its refusals are expected noise, not faults.
const SHELL_DRAG_OPERATION = 'shell:window.start_dragging';

function textOf(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

// Fire and forget: a slow or failing log never holds up the page.
export function logToNative(value: unknown): void {
  try {
    invoke('log_message', { msg: textOf(value) }).catch(() => {});
  } catch {
    // the line is lost
  }
}

export function installGlobalErrorHooks(): void {
  window.addEventListener('error', (event: ErrorEvent) => {
    logToNative(
      `GLOBAL_ERROR: ${event.message} at ${event.filename}:${event.lineno}:${event.colno}`,
    );
  });
  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    const stack = (reason as { stack?: unknown } | null)?.stack;
    const text = typeof stack === 'string' && stack !== '' ? stack : textOf(reason);
    if (text.includes(SHELL_DRAG_OPERATION) || textOf(reason).includes(SHELL_DRAG_OPERATION))
      return;
    logToNative(`UNHANDLED_REJECTION: ${text}`);
  });
}

export function logInitLine(): void {
  logToNative(
    `JS Init: innerSize=${window.innerWidth}x${window.innerHeight}, ` +
      `screen=${window.screen.width}x${window.screen.height}, ` +
      `dpr=${window.devicePixelRatio}, ua=${navigator.userAgent}`,
  );
}

export function logHeartbeat(tick: number): void {
  const active = document.activeElement ? document.activeElement.tagName : 'none';
  logToNative(
    `JS Heartbeat #${tick} (${tick}s): visibility=${document.visibilityState}, active=<${active}>`,
  );
}

export function logKeyDown(event: KeyboardEvent): void {
  logToNative(
    `JS KeyDown: key='${event.key}' code='${event.code}' ctrl=${event.ctrlKey} alt=${event.altKey}`,
  );
}

export function installClickLogger(): void {
  window.addEventListener('click', (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const tag = target ? target.tagName : 'unknown';
    const id = target ? target.id : '';
    logToNative(`User Click at (${event.clientX}, ${event.clientY}) on <${tag}> id='${id}'`);
  });
}
