// Small DOM helpers shared by the page's modules.

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The page has no element #${id}`);
  return element as T;
}

export function maybeById<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

export function setShown(element: Element, shown: boolean): void {
  if (shown) element.removeAttribute('hidden');
  else element.setAttribute('hidden', '');
}
