// The page in the launcher's user-interface language. The launcher serves the
// document with the chosen language in its root element's `lang`; English is
// bundled into the script, another language's catalog is fetched from
// /locales/page/<lang>.json before the page fills in its texts. Whatever is
// missing or unsound in that file shows in English, and is logged once.
//
// The markup keeps its English texts and names their keys:
//   data-i18n="key"             the element's text
//   data-i18n-slot="name"       a child element that stands for {name} in its
//                               parent's text (and is translated by its own key)
//   data-i18n-value="0.85"      the number {value} in the text, written the
//                               language's way with as many decimals
//   data-i18n-percent="0"       the element's text is that percent
//   data-i18n-title, data-i18n-aria-label, data-i18n-placeholder
//                               the attribute of that name
import english from '../locales/page/en.json';
import {
  mapCatalog,
  PSEUDO_LANGUAGE,
  readCatalog,
  Translator,
  uiLanguageOf,
  type Catalog,
  type Params,
  type UiLanguage,
} from './i18n-core';
import { logToNative } from './logging';
import { pseudoText } from './pseudo-language';

const ENGLISH: Catalog = english as Catalog;
// A catalog that takes longer than this (it is one of the launcher's own
// files) is given up: the page starts in English rather than not at all.
const CATALOG_TIMEOUT_MS = 3000;
// How many of the keys that fell back the log line names.
const FAULTS_NAMED = 10;

let current = new Translator('en', ENGLISH);

export function t(key: string, params?: Params): string {
  return current.t(key, params);
}

// A whole percent, "42%" ("42 %" in German and French).
export function formatPercent(percent: number): string {
  return current.percent(percent);
}

// A one-decimal value such as the mouse sensitivity: "1.5" ("1,5" in German).
export function formatOneDecimal(value: number): string {
  return current.oneDecimal(value);
}

// m:ss or h:mm:ss.
export function formatElapsed(milliseconds: number): string {
  return current.elapsed(milliseconds);
}

// One line per catalog, whatever went wrong with it.
function logOnce(lang: string, what: string): void {
  logToNative(`Page texts (${lang}): ${what}`);
}

function useCatalog(lang: UiLanguage, raw: unknown): void {
  const { messages, faults } = readCatalog(raw, ENGLISH, lang);
  if (faults.length > 0) {
    const named = faults.slice(0, FAULTS_NAMED).join(', ');
    const more = faults.length > FAULTS_NAMED ? `, and ${faults.length - FAULTS_NAMED} more` : '';
    logOnce(
      lang,
      `${faults.length} of ${Object.keys(ENGLISH).length} texts show in English: ${named}${more}`,
    );
  }
  current = new Translator(lang, messages);
}

async function fetchCatalog(lang: UiLanguage): Promise<void> {
  const url = `/locales/page/${lang}.json`;
  let timer = 0;
  const timeout = new Promise<never>((_, reject) => {
    timer = window.setTimeout(() => reject(new Error('no answer in time')), CATALOG_TIMEOUT_MS);
  });
  try {
    const text = await Promise.race([
      fetch(url).then((response) => {
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return response.text();
      }),
      timeout,
    ]);
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      throw new Error(`not valid JSON (${String(error)})`);
    }
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed))
      throw new Error('not one JSON object');
    useCatalog(lang, parsed);
  } catch (error) {
    // Nothing of the language to show: the page is English through and
    // through, its numbers too, and says so to assistive technology.
    current = new Translator('en', ENGLISH);
    document.documentElement.lang = 'en';
    logOnce(
      lang,
      `could not read ${url} (${error instanceof Error ? error.message : String(error)}); the page shows in English`,
    );
  } finally {
    window.clearTimeout(timer);
  }
}

// Takes the document's language. English and the pseudo-language are at hand
// at once (null); another language's catalog is fetched, and the promise
// settles once it is in use or given up (it never rejects).
export function startLanguage(): Promise<void> | null {
  const lang = uiLanguageOf(document.documentElement.getAttribute('lang'));
  if (lang === 'en') return null;
  if (lang === PSEUDO_LANGUAGE) {
    current = new Translator(lang, mapCatalog(ENGLISH, pseudoText));
    return null;
  }
  return fetchCatalog(lang);
}

// Decimals as the markup writes the number: "0.85" has two, "1.0" one.
function decimalsOf(text: string): number {
  const point = text.indexOf('.');
  return point < 0 ? 0 : text.length - point - 1;
}

function paramsOf(element: Element): Params {
  const value = element.getAttribute('data-i18n-value');
  if (value === null || !Number.isFinite(Number(value))) return {};
  const decimals = decimalsOf(value);
  return {
    value: current.number(Number(value), {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
    }),
  };
}

const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/;

// The text of `element`; its slot children stand where the text names them
// (one the text does not name goes last, so that nothing is lost).
function setText(element: Element, text: string): void {
  const slots = new Map<string, Element>();
  for (const child of Array.from(element.children)) {
    const name = child.getAttribute('data-i18n-slot');
    if (name) slots.set(name, child);
  }
  if (slots.size === 0) {
    element.textContent = text;
    return;
  }
  const parts = text.split(PLACEHOLDER);
  const nodes: Node[] = [];
  parts.forEach((part, index) => {
    const slot = index % 2 === 1 ? slots.get(part) : undefined;
    if (slot) {
      nodes.push(slot);
      slots.delete(part);
    } else if (index % 2 === 1) {
      nodes.push(document.createTextNode(`{${part}}`));
    } else if (part !== '') {
      nodes.push(document.createTextNode(part));
    }
  });
  element.replaceChildren(...nodes, ...slots.values());
}

const ATTRIBUTES = ['title', 'aria-label', 'placeholder'];

// Writes the language's texts into the markup. English is what the markup
// holds already, so it is left as it is.
export function applyDocumentTexts(root: ParentNode = document): void {
  if (current.lang === 'en') return;
  for (const element of root.querySelectorAll('[data-i18n]')) {
    setText(element, t(element.getAttribute('data-i18n') ?? '', paramsOf(element)));
  }
  for (const element of root.querySelectorAll('[data-i18n-percent]')) {
    element.textContent = formatPercent(Number(element.getAttribute('data-i18n-percent')) || 0);
  }
  for (const attribute of ATTRIBUTES) {
    for (const element of root.querySelectorAll(`[data-i18n-${attribute}]`)) {
      element.setAttribute(attribute, t(element.getAttribute(`data-i18n-${attribute}`) ?? ''));
    }
  }
}
