// What a terminal would show of a child's output line: SGR sequences become
// the style of spans within the line, every other escape or control sequence
// is removed, and text after a lone carriage return replaces the line (a
// redrawn progress line keeps its last state). The same rules as the native
// plain-text form, so the console, its Copy Log and the build log agree.
//
// A plain module without the browser: tested as a table of cases in
// ui/tests/terminal_text.test.mjs.

// 0..255: the 256-colour palette (0..15 the 16 named colours); 24-bit colours
// are 0x1000000 + the RGB value.
export type Colour = number;
export const RGB_FLAG = 0x1000000;

export interface Style {
  readonly fg: Colour | null;
  readonly bg: Colour | null;
  readonly bold: boolean;
  readonly dim: boolean;
  readonly italic: boolean;
  readonly underline: boolean;
  readonly strike: boolean;
}

export interface Span {
  readonly text: string;
  readonly style: Style;
}

// `spans` is null when the whole line has the plain style, which is what
// nearly every line has; otherwise the spans' texts make up `text`.
export interface TerminalLine {
  readonly text: string;
  readonly spans: readonly Span[] | null;
}

type MutableStyle = { -readonly [K in keyof Style]: Style[K] };

const interned = new Map<string, Style>();

function intern(style: MutableStyle): Style {
  const key = `${style.fg}|${style.bg}|${+style.bold}${+style.dim}${+style.italic}${+style.underline}${+style.strike}`;
  let found = interned.get(key);
  if (!found) {
    found = Object.freeze({ ...style });
    interned.set(key, found);
  }
  return found;
}

export const PLAIN: Style = intern({
  fg: null,
  bg: null,
  bold: false,
  dim: false,
  italic: false,
  underline: false,
  strike: false,
});

// An escape sequence cut off at the end of a line waits for the next line of
// its stream, as a terminal reading the bytes in two reads would; beyond this
// length it is no sequence but garbage, and is dropped.
const MAX_PARTIAL = 256;

const ESC = 0x1b;
// Every character that ends a run of ordinary text: C0 controls (tab
// included, so that only the slow path decides), DEL and C1 controls.
const SPECIAL = /[\u0000-\u001f\u007f-\u009f]/g;

function isControlStringIntroducer(code: number): boolean {
  // OSC, DCS, SOS, PM, APC after ESC.
  return code === 0x5d || code === 0x50 || code === 0x58 || code === 0x5e || code === 0x5f;
}

function isC1ControlString(code: number): boolean {
  return code === 0x9d || code === 0x90 || code === 0x98 || code === 0x9e || code === 0x9f;
}

// The end of a control sequence's parameters, intermediates and final byte
// from `at`; -1 when the line ends first. A character out of place ends the
// sequence there (it is then read as text or a control of its own).
function csiEnd(raw: string, at: number): number {
  while (at < raw.length && raw.charCodeAt(at) >= 0x30 && raw.charCodeAt(at) <= 0x3f) at += 1;
  while (at < raw.length && raw.charCodeAt(at) >= 0x20 && raw.charCodeAt(at) <= 0x2f) at += 1;
  if (at >= raw.length) return -1;
  const code = raw.charCodeAt(at);
  return code >= 0x40 && code <= 0x7e ? at + 1 : at;
}

// The end of a control string (OSC and its kin) from `at`: after BEL, ESC \
// or ST. One never ended ends with the line, so that a stray OSC cannot
// swallow the rest of a build.
function controlStringEnd(raw: string, at: number): number {
  for (; at < raw.length; at += 1) {
    const code = raw.charCodeAt(at);
    if (code === 0x07 || code === 0x9c) return at + 1;
    if (code === ESC) return raw.charCodeAt(at + 1) === 0x5c ? at + 2 : at + 1;
  }
  return raw.length;
}

function parseColour(
  parts: readonly string[],
  at: number,
): { colour: Colour | null; next: number } {
  const mode = Number(parts[at]);
  if (mode === 5 && at + 1 < parts.length) {
    const index = Number(parts[at + 1]);
    return {
      colour: Number.isInteger(index) && index >= 0 && index <= 255 ? index : null,
      next: at + 2,
    };
  }
  if (mode === 2 && at + 3 < parts.length) {
    const [r, g, b] = [parts[at + 1], parts[at + 2], parts[at + 3]].map(Number) as [
      number,
      number,
      number,
    ];
    const valid = [r, g, b].every((c) => Number.isInteger(c) && c >= 0 && c <= 255);
    return { colour: valid ? RGB_FLAG + (r << 16) + (g << 8) + b : null, next: at + 4 };
  }
  return { colour: null, next: parts.length };
}

// The colon form of 38/48: 38:5:n, 38:2::r:g:b (with the colour space's empty
// place) or 38:2:r:g:b.
function parseColonColour(sub: readonly string[]): Colour | null {
  if (sub[1] === '2' && sub.length >= 6) return parseColour(['2', ...sub.slice(3, 6)], 0).colour;
  return parseColour(sub.slice(1), 0).colour;
}

export function applySgr(style: Style, params: string): Style {
  const next: MutableStyle = { ...style };
  const parts = params === '' ? ['0'] : params.split(';');
  for (let at = 0; at < parts.length;) {
    const part = parts[at] as string;
    const sub = part.split(':');
    const code = sub[0] === '' ? 0 : Number(sub[0]);
    at += 1;
    if (code === 38 || code === 48) {
      let colour: Colour | null;
      if (sub.length > 1) colour = parseColonColour(sub);
      else {
        const parsed = parseColour(parts, at);
        colour = parsed.colour;
        at = parsed.next;
      }
      if (colour !== null) {
        if (code === 38) next.fg = colour;
        else next.bg = colour;
      }
      continue;
    }
    if (code === 0) Object.assign(next, PLAIN);
    else if (code === 1) next.bold = true;
    else if (code === 2) next.dim = true;
    else if (code === 3) next.italic = true;
    else if (code === 4) next.underline = sub[1] !== '0';
    else if (code === 9) next.strike = true;
    else if (code === 21) next.underline = true;
    else if (code === 22) next.bold = next.dim = false;
    else if (code === 23) next.italic = false;
    else if (code === 24) next.underline = false;
    else if (code === 29) next.strike = false;
    else if (code >= 30 && code <= 37) next.fg = code - 30;
    else if (code === 39) next.fg = null;
    else if (code >= 40 && code <= 47) next.bg = code - 40;
    else if (code === 49) next.bg = null;
    else if (code >= 90 && code <= 97) next.fg = code - 90 + 8;
    else if (code >= 100 && code <= 107) next.bg = code - 100 + 8;
    // Anything else (blink, inverse, fonts, ...) is not shown.
  }
  return intern(next);
}

// One output stream's reader: the style and any cut-off sequence carry from
// one line to the next, as they do in a terminal.
export class TerminalReader {
  private style: Style = PLAIN;
  private partial = '';

  read(line: string): TerminalLine {
    const raw = this.partial === '' ? line : this.partial + line;
    this.partial = '';
    SPECIAL.lastIndex = 0;
    if (this.style === PLAIN && !SPECIAL.test(raw)) return { text: raw, spans: null };
    return this.readSlow(raw);
  }

  private readSlow(raw: string): TerminalLine {
    const spans: { text: string; style: Style }[] = [];
    let length = 0;
    let lineStart = 0;
    let overwrite = false;
    const add = (text: string): void => {
      if (text === '') return;
      if (overwrite) {
        truncate(lineStart);
        overwrite = false;
      }
      const last = spans.at(-1);
      if (last && last.style === this.style) last.text += text;
      else spans.push({ text, style: this.style });
      length += text.length;
    };
    const truncate = (to: number): void => {
      while (length > to) {
        const last = spans.at(-1) as { text: string };
        const cut = Math.min(last.text.length, length - to);
        last.text = last.text.slice(0, last.text.length - cut);
        length -= cut;
        if (last.text === '') spans.pop();
      }
    };
    let at = 0;
    while (at < raw.length) {
      SPECIAL.lastIndex = at;
      const found = SPECIAL.exec(raw);
      const stop = found ? found.index : raw.length;
      if (stop > at) add(raw.slice(at, stop));
      if (!found) break;
      at = stop;
      const code = raw.charCodeAt(at);
      if (code === ESC) {
        if (at + 1 >= raw.length) {
          this.keepPartial(raw.slice(at));
          break;
        }
        const kind = raw.charCodeAt(at + 1);
        if (kind === 0x5b) {
          const end = csiEnd(raw, at + 2);
          if (end < 0) {
            this.keepPartial(raw.slice(at));
            break;
          }
          if (raw.charCodeAt(end - 1) === 0x6d) this.sgr(raw.slice(at + 2, end - 1));
          at = end;
        } else if (isControlStringIntroducer(kind)) {
          at = controlStringEnd(raw, at + 2);
        } else {
          // Intermediates, then a final byte; ESC before anything else is
          // dropped alone and what follows is read as it is.
          let end = at + 1;
          while (end < raw.length && raw.charCodeAt(end) >= 0x20 && raw.charCodeAt(end) <= 0x2f)
            end += 1;
          if (end >= raw.length) {
            this.keepPartial(raw.slice(at));
            break;
          }
          const final = raw.charCodeAt(end);
          at = final >= 0x30 && final <= 0x7e ? end + 1 : end;
        }
      } else if (code === 0x9b) {
        const end = csiEnd(raw, at + 1);
        if (end < 0) {
          this.keepPartial(raw.slice(at));
          break;
        }
        if (raw.charCodeAt(end - 1) === 0x6d) this.sgr(raw.slice(at + 1, end - 1));
        at = end;
      } else if (isC1ControlString(code)) {
        at = controlStringEnd(raw, at + 1);
      } else if (code === 0x0d) {
        // Takes effect only once text follows, so a line ending in its last
        // state and a CR keeps that state.
        overwrite = true;
        at += 1;
      } else if (code === 0x0a) {
        // Lines come one per event; one with a line break of its own (the
        // page's texts) keeps it, and a CR after it redraws from there.
        overwrite = false;
        add('\n');
        lineStart = length;
        at += 1;
      } else if (code === 0x09) {
        add('\t');
        at += 1;
      } else {
        at += 1;
      }
    }
    const text = spans.map((span) => span.text).join('');
    const styled = spans.some((span) => span.style !== PLAIN);
    return { text, spans: styled ? spans : null };
  }

  private sgr(params: string): void {
    // Private forms (ESC [ ? ... m and the like) are not SGR.
    if (/^[\d;:]*$/.test(params)) this.style = applySgr(this.style, params);
  }

  private keepPartial(sequence: string): void {
    this.partial = sequence.length <= MAX_PARTIAL ? sequence : '';
  }
}

// The 256-colour palette beyond the 16 named colours: the 6x6x6 cube, then 24
// greys. Returns [r, g, b].
export function paletteRgb(index: number): [number, number, number] {
  if (index < 232) {
    const cube = index - 16;
    const level = (n: number): number => (n === 0 ? 0 : 55 + n * 40);
    return [level(Math.floor(cube / 36)), level(Math.floor(cube / 6) % 6), level(cube % 6)];
  }
  const grey = 8 + (index - 232) * 10;
  return [grey, grey, grey];
}

function luminance([r, g, b]: readonly number[]): number {
  const linear = (c: number): number => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r as number) + 0.7152 * linear(g as number) + 0.0722 * linear(b as number);
}

// A text colour lifted towards white until it stands out from the console's
// near-black background (a contrast of about 4.5 to 1).
export function readableOnDark(rgb: readonly [number, number, number]): [number, number, number] {
  let [r, g, b] = rgb;
  for (let step = 0; step < 20 && luminance([r, g, b]) < 0.18; step += 1) {
    r = Math.round(r + (255 - r) * 0.15);
    g = Math.round(g + (255 - g) * 0.15);
    b = Math.round(b + (255 - b) * 0.15);
  }
  return [r, g, b];
}

// [r, g, b] of a colour beyond the 16 named ones.
export function colourRgb(colour: Colour): [number, number, number] {
  if (colour >= RGB_FLAG) {
    const value = colour - RGB_FLAG;
    return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
  }
  return paletteRgb(colour);
}
