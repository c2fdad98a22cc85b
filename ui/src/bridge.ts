// The page's only way to the native side: the transport the shell injects at
// document start (window.__velmoria). Page tests install a fake of the same shape.

export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(id: number): Promise<void>;
}

declare global {
  interface Window {
    __velmoria?: Transport;
  }
}

const missing = new Error('The launcher bridge (window.__velmoria) is not available.');

function transport(): Transport | undefined {
  return window.__velmoria;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = transport();
  if (!bridge) return Promise.reject(missing);
  try {
    return bridge.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<number> {
  const bridge = transport();
  if (!bridge) return Promise.reject(missing);
  try {
    return bridge.listen(event, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function unlisten(id: number): Promise<void> {
  const bridge = transport();
  if (!bridge) return Promise.reject(missing);
  try {
    return bridge.unlisten(id);
  } catch (error) {
    return Promise.reject(error);
  }
}

// The text of a failure: an Error's message, else the value as text.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (
    error !== null &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
  ) {
    return (error as { message: string }).message;
  }
  return String(error);
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
