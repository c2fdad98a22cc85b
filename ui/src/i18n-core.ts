// The page's texts without the page: which languages there are, reading a
// catalog against the English one, choosing a plural form, filling in the
// placeholders and writing numbers the language's way. The document side
// (loading, applying the texts to the markup) is in i18n.ts.

export const UI_LANGUAGES = ['en', 'es', 'fr', 'de', 'it', 'ko', 'ja', 'pt'] as const;
// Every English text lengthened and accented, for checking layouts; never a catalog file.
export const PSEUDO_LANGUAGE = 'qps-ploc';

export type UiLanguage = (typeof UI_LANGUAGES)[number] | typeof PSEUDO_LANGUAGE;

// A text, or where a count is shown its forms by plural category (`other` always there).
export type PluralForms = Readonly<Record<string, string>>;
export type Message = string | PluralForms;
export type Catalog = Readonly<Record<string, Message>>;
export type Params = Readonly<Record<string, string | number>>;

// The document's language as the launcher served it; anything else is English.
export function uiLanguageOf(lang: string | null | undefined): UiLanguage {
  const name = (lang ?? '').trim().toLowerCase();
  if (name === PSEUDO_LANGUAGE) return PSEUDO_LANGUAGE;
  return (UI_LANGUAGES as readonly string[]).includes(name) ? (name as UiLanguage) : 'en';
}

// The language whose rules (plural forms, number format) apply: the
// pseudo-language is English underneath.
export function rulesLanguage(lang: UiLanguage): string {
  return lang === PSEUDO_LANGUAGE ? 'en' : lang;
}

const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/g;

export function placeholdersOf(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(PLACEHOLDER), (match) => match[1] ?? ''))].sort();
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isPluralForms(message: unknown): message is PluralForms {
  return isRecord(message) && Object.values(message).every((form) => typeof form === 'string');
}

function samePlaceholders(a: string, b: string): boolean {
  return placeholdersOf(a).join('\n') === placeholdersOf(b).join('\n');
}

// Why a translation cannot stand in for its English text, or null when it can.
export function messageFault(english: Message, translated: unknown, lang: string): string | null {
  if (translated === undefined) return 'missing';
  if (typeof english === 'string') {
    if (typeof translated !== 'string') return 'not a text';
    return samePlaceholders(english, translated) ? null : 'other placeholders';
  }
  if (!isPluralForms(translated)) return 'not plural forms';
  const categories = new Intl.PluralRules(lang).resolvedOptions().pluralCategories as string[];
  if (!('other' in translated)) return 'no "other" form';
  const forms = Object.entries(translated);
  if (forms.some(([category]) => !categories.includes(category))) return 'unknown plural form';
  const reference = english.other ?? '';
  return forms.every(([, form]) => samePlaceholders(reference, form)) ? null : 'other placeholders';
}

export interface CatalogReading {
  // Every English key, with the translation where it is sound and the English text elsewhere.
  messages: Record<string, Message>;
  // `key (why)` for every key that fell back; empty when the catalog was complete.
  faults: string[];
}

// A catalog as parsed from its file, read against the English one. Keys the
// English catalog does not have are ignored (the catalog test reports them).
export function readCatalog(raw: unknown, english: Catalog, lang: string): CatalogReading {
  const messages: Record<string, Message> = { ...english };
  if (!isRecord(raw)) return { messages, faults: ['the file is not a JSON object'] };
  const faults: string[] = [];
  for (const [key, source] of Object.entries(english)) {
    const translated = Object.hasOwn(raw, key) ? raw[key] : undefined;
    const fault = messageFault(source, translated, lang);
    if (fault === null) messages[key] = translated as Message;
    else faults.push(`${key} (${fault})`);
  }
  return { messages, faults };
}

// Every text of the catalog made over by `change` (the pseudo-language).
export function mapCatalog(catalog: Catalog, change: (text: string) => string): Catalog {
  const out: Record<string, Message> = {};
  for (const [key, message] of Object.entries(catalog)) {
    out[key] =
      typeof message === 'string'
        ? change(message)
        : Object.fromEntries(Object.entries(message).map(([form, text]) => [form, change(text)]));
  }
  return out;
}

export interface NumberStyle {
  minimumFractionDigits?: number;
  maximumFractionDigits?: number;
}

// Looks texts up in one language and writes its numbers.
export class Translator {
  readonly lang: UiLanguage;
  private readonly rules: string;
  private readonly messages: Catalog;
  private readonly plurals: Intl.PluralRules;
  private readonly formats = new Map<string, Intl.NumberFormat>();

  constructor(lang: UiLanguage, messages: Catalog) {
    this.lang = lang;
    this.rules = rulesLanguage(lang);
    this.messages = messages;
    this.plurals = new Intl.PluralRules(this.rules);
  }

  has(key: string): boolean {
    return Object.hasOwn(this.messages, key);
  }

  // The text for `key` with its placeholders filled in; numbers in `params`
  // are written the language's way, and `count` chooses a plural form. A key
  // no catalog has shows as itself.
  t(key: string, params: Params = {}): string {
    const message = this.has(key) ? this.messages[key] : undefined;
    if (message === undefined) return key;
    let text: string;
    if (typeof message === 'string') {
      text = message;
    } else {
      const count = typeof params.count === 'number' ? params.count : Number.NaN;
      const category = Number.isFinite(count) ? this.plurals.select(count) : 'other';
      text = message[category] ?? message.other ?? '';
    }
    return text.replace(PLACEHOLDER, (whole, name: string) => {
      const value = Object.hasOwn(params, name) ? params[name] : undefined;
      if (value === undefined) return whole;
      return typeof value === 'number' ? this.number(value) : value;
    });
  }

  // The language's number format for `options`, made once.
  private format(id: string, options: Intl.NumberFormatOptions): Intl.NumberFormat {
    let format = this.formats.get(id);
    if (!format) {
      format = new Intl.NumberFormat(this.rules, options);
      this.formats.set(id, format);
    }
    return format;
  }

  number(value: number, style: NumberStyle = {}): string {
    const id = `${style.minimumFractionDigits ?? ''}-${style.maximumFractionDigits ?? ''}`;
    return this.format(id, { ...style }).format(value);
  }

  // A whole percent from 0 to 100: "42%", "42 %" in German and French.
  percent(percent: number): string {
    return this.format('percent', { style: 'percent', maximumFractionDigits: 0 }).format(
      percent / 100,
    );
  }

  // A number with one decimal: the sensitivity value, 1.5 ("1,5" in German).
  oneDecimal(value: number): string {
    return this.number(value, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  }

  // An elapsed time as m:ss, or h:mm:ss past an hour, in the language's digits.
  elapsed(milliseconds: number): string {
    const seconds = Math.max(0, Math.floor(milliseconds / 1000));
    const hours = Math.floor(seconds / 3600);
    const minutes = Math.floor((seconds % 3600) / 60);
    const whole = (value: number, digits: number): string =>
      this.format(`int${digits}`, { minimumIntegerDigits: digits, useGrouping: false }).format(
        value,
      );
    const rest = whole(seconds % 60, 2);
    return hours > 0
      ? `${whole(hours, 1)}:${whole(minutes, 2)}:${rest}`
      : `${whole(minutes, 1)}:${rest}`;
  }
}
