// Placeholder for the pseudo-language's text maker (its owner's version
// replaces this one): the English text bracketed and padded by 40 %, its
// placeholders untouched.
export function pseudoText(english: string): string {
  const padding = '~'.repeat(Math.ceil(english.length * 0.4));
  return `[${english}${padding}]`;
}
