// The pseudo-language (qps-ploc) of the layout checks: each English text
// longer by 40 % and in accented look-alike letters, so that a text that
// stays English, one cut off, or one its box cannot hold shows at a glance.

const START = '[';
const END = ']';
// A text this short still grows by this much: a one-word button must grow too.
const MIN_GROWTH = 6;
const GROWTH = 1.4;
const PLACEHOLDER = /\{[A-Za-z0-9_]+\}/g;

const PLAIN = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
const ACCENTED = 'áƀçðéƒĝĥíĵķľɱñöþǫŕšţûṽŵẋýžÅƁÇÐÉƑĜĤÎĴĶĹṀÑÖÞǪŔŠŢÛṼŴẊÝŽ';
const LOOK_ALIKE = new Map(Array.from(PLAIN, (letter, index) => [letter, ACCENTED.charAt(index)]));
// Words, so that the longer text wraps the way a longer sentence would.
const FILLER = ' ľöŕéɱ ïþšûɱ ðöľöŕ šïţ áɱéţ çöñšéçţéţûŕ';
const FILLER_UPPER = ' ĹÖŔÉṀ ÎÞŠÛṀ ÐÖĹÖŔ ŠÎŢ ÅṀÉŢ ÇÖÑŠÉÇŢÉŢÛŔ';

function accent(text: string): string {
  return Array.from(text, (character) => LOOK_ALIKE.get(character) ?? character).join('');
}

// The English text's letters accented, its placeholders kept as they are.
function accentOutsidePlaceholders(text: string): string {
  let result = '';
  let last = 0;
  for (const match of text.matchAll(PLACEHOLDER)) {
    result += accent(text.slice(last, match.index)) + match[0];
    last = match.index + match[0].length;
  }
  return result + accent(text.slice(last));
}

function filler(length: number, upperCase: boolean): string {
  const words = upperCase ? FILLER_UPPER : FILLER;
  let result = '';
  while (result.length < length) result += words;
  return result.slice(0, length);
}

// The pseudo-language text of an English message: between the markers, the
// message accented and then filler up to 1.4 times the English length (at
// least MIN_GROWTH more). The whitespace around the text stays outside the
// markers; a text of whitespace only stays as it is.
export function pseudoText(english: string): string {
  const core = english.trim();
  if (core === '') return english;
  const leading = english.slice(0, english.indexOf(core));
  const trailing = english.slice(leading.length + core.length);
  const target = Math.max(Math.ceil(english.length * GROWTH), english.length + MIN_GROWTH);
  const body = accentOutsidePlaceholders(core);
  const lettersOnly = core.replace(PLACEHOLDER, '');
  const upperCase = /[A-Z]/.test(lettersOnly) && !/[a-z]/.test(lettersOnly);
  const padding =
    target - (leading.length + START.length + body.length + END.length + trailing.length);
  return leading + START + body + filler(Math.max(0, padding), upperCase) + END + trailing;
}
