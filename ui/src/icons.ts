// Icon drawings the script swaps in; drawn in the current text colour by the stylesheet.
export const ICON_REFRESH =
  '<path d="M20 11a8 8 0 0 0-14.6-4.5L3 9"/><path d="M3 4v5h5"/>' +
  '<path d="M4 13a8 8 0 0 0 14.6 4.5L21 15"/><path d="M21 20v-5h-5"/>';

export const ICON_CHECK = '<path d="M5 12.5l4.5 4.5L19 7.5"/>';
