// The page's own drop-down: it replaces the look of every native select
// element while the select stays the holder of the value, so the rest of the
// page reads and writes the select as usual.

interface OpenList {
  select: HTMLSelectElement;
  trigger: HTMLButtonElement;
  list: HTMLDivElement;
  entries: HTMLDivElement[];
  // The entry the keyboard points at; the select changes only when it is chosen.
  active: number;
  update: () => void;
}

const LIST_MAX_HEIGHT = 220;
const EDGE_MARGIN = 6;
const TRIGGER_GAP = 2;
const PAGE_STEP = 10;
// Letters typed closer together than this search as one word.
const TYPE_AHEAD_MS = 500;

let open: OpenList | null = null;
let typed = '';
let typedAt = Number.NEGATIVE_INFINITY;
let unnamed = 0;

export function closeOpenDropdown(): void {
  if (!open) return;
  open.list.remove();
  open.trigger.setAttribute('aria-expanded', 'false');
  open.trigger.removeAttribute('aria-activedescendant');
  open.trigger.removeAttribute('aria-controls');
  open = null;
  typed = '';
}

function selectedText(select: HTMLSelectElement): string {
  const option = select.selectedIndex >= 0 ? select.options[select.selectedIndex] : undefined;
  return option ? option.text : '';
}

// Assignments to value or selectedIndex from script keep their usual effect and
// then bring the trigger up to date.
function wrapSelection(select: HTMLSelectElement, update: () => void): void {
  for (const name of ['value', 'selectedIndex'] as const) {
    const native = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, name);
    if (!native || !native.get || !native.set) continue;
    const { get, set } = native;
    Object.defineProperty(select, name, {
      configurable: true,
      enumerable: native.enumerable ?? true,
      get(this: HTMLSelectElement) {
        return get.call(this);
      },
      set(this: HTMLSelectElement, value: unknown) {
        set.call(this, value);
        update();
      },
    });
  }
}

function place(list: HTMLDivElement, trigger: HTMLButtonElement): void {
  const rect = trigger.getBoundingClientRect();
  const height = window.innerHeight;
  list.style.left = `${rect.left}px`;
  list.style.width = `${rect.width}px`;
  const fullHeight = list.offsetHeight;
  const roomBelow = height - rect.bottom - EDGE_MARGIN;
  const roomAbove = rect.top - EDGE_MARGIN;
  const upward = roomBelow < Math.min(fullHeight, LIST_MAX_HEIGHT) && roomAbove > roomBelow;
  const room = upward ? roomAbove : roomBelow;
  list.style.maxHeight = `${Math.max(0, Math.min(LIST_MAX_HEIGHT, room))}px`;
  if (upward) {
    list.style.top = 'auto';
    list.style.bottom = `${height - rect.top + TRIGGER_GAP}px`;
    list.dataset.placement = 'up';
  } else {
    list.style.bottom = 'auto';
    list.style.top = `${rect.bottom + TRIGGER_GAP}px`;
    list.dataset.placement = 'down';
  }
}

// The pointer and the keyboard choose alike: a different entry becomes the
// select's and fires the change the autosave listens for; then the list closes.
function choose(index: number): void {
  if (!open) return;
  const { select, update } = open;
  if (index >= 0 && index !== select.selectedIndex) {
    select.selectedIndex = index;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }
  update();
  closeOpenDropdown();
}

// Scrolls only the list: scrolling anything else would close it.
function keepInView(list: HTMLElement, entry: HTMLElement): void {
  if (entry.offsetTop < list.scrollTop) list.scrollTop = entry.offsetTop;
  else if (entry.offsetTop + entry.offsetHeight > list.scrollTop + list.clientHeight) {
    list.scrollTop = entry.offsetTop + entry.offsetHeight - list.clientHeight;
  }
}

function highlight(index: number): void {
  if (!open || open.entries.length === 0) return;
  const next = Math.max(0, Math.min(open.entries.length - 1, index));
  open.entries[open.active]?.classList.remove('active');
  const entry = open.entries[next] as HTMLDivElement;
  entry.classList.add('active');
  open.active = next;
  open.trigger.setAttribute('aria-activedescendant', entry.id);
  keepInView(open.list, entry);
}

// Type-ahead: the typed letters find the next entry that begins with them; one
// letter pressed again and again steps through the entries with that letter.
function typeAhead(key: string, now: number): void {
  if (!open || open.entries.length === 0) return;
  typed = now - typedAt > TYPE_AHEAD_MS ? key : typed + key;
  typedAt = now;
  const query = typed.toLowerCase();
  const repeated = Array.from(query).every((letter) => letter === query[0]);
  const prefix = repeated ? query.slice(0, 1) : query;
  const count = open.entries.length;
  const first = repeated ? open.active + 1 : open.active;
  for (let step = 0; step < count; step += 1) {
    const index = (first + step) % count;
    const text = (open.entries[index]?.textContent ?? '').toLowerCase();
    if (text.startsWith(prefix)) {
      highlight(index);
      return;
    }
  }
}

function typingWord(now: number): boolean {
  return typed !== '' && now - typedAt <= TYPE_AHEAD_MS;
}

function listId(select: HTMLSelectElement): string {
  if (!select.id) select.id = `customSelect${(unnamed += 1)}`;
  return `${select.id}Listbox`;
}

function openList(select: HTMLSelectElement, trigger: HTMLButtonElement, update: () => void, active?: number): void {
  closeOpenDropdown();
  const list = document.createElement('div');
  list.className = 'custom-select-list';
  list.id = listId(select);
  list.setAttribute('role', 'listbox');
  const labelledBy = trigger.getAttribute('aria-labelledby');
  if (labelledBy) list.setAttribute('aria-labelledby', labelledBy);
  list.dataset.for = select.id;
  const entries = Array.from(select.options, (option, index) => {
    const entry = document.createElement('div');
    entry.className = 'custom-select-option';
    entry.id = `${list.id}Option${index}`;
    entry.setAttribute('role', 'option');
    entry.textContent = option.text;
    const selected = index === select.selectedIndex;
    entry.classList.toggle('selected', selected);
    entry.setAttribute('aria-selected', String(selected));
    entry.addEventListener('mousedown', (event) => {
      event.preventDefault();
      event.stopPropagation();
      choose(index);
    });
    // The keyboard's entry follows the pointer, so that only one looks picked.
    entry.addEventListener('mousemove', () => {
      if (open && open.active !== index) highlight(index);
    });
    list.append(entry);
    return entry;
  });
  document.body.append(list);
  place(list, trigger);
  const chosen = list.querySelector<HTMLElement>('.selected');
  if (chosen && chosen.offsetTop + chosen.offsetHeight > list.clientHeight) {
    list.scrollTop = chosen.offsetTop - list.clientHeight / 2;
  }
  trigger.setAttribute('aria-expanded', 'true');
  trigger.setAttribute('aria-controls', list.id);
  open = { select, trigger, list, entries, active: 0, update };
  typed = '';
  highlight(active ?? Math.max(0, select.selectedIndex));
  // Keys reach the list through its trigger.
  if (document.activeElement !== trigger) trigger.focus({ preventScroll: true });
}

// The keyboard on a trigger: the usual listbox keys. Focus stays on the
// trigger; the highlighted entry is its active descendant.
function onTriggerKey(event: KeyboardEvent, select: HTMLSelectElement, trigger: HTMLButtonElement, update: () => void): void {
  if (event.ctrlKey || event.metaKey) return;
  const key = event.key;
  const now = event.timeStamp;
  const printable = key.length === 1 && key !== ' ' && !event.altKey;
  if (!open || open.select !== select) {
    const last = select.options.length - 1;
    if (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Enter' || key === ' ') openList(select, trigger, update);
    else if (key === 'Home') openList(select, trigger, update, 0);
    else if (key === 'End') openList(select, trigger, update, last);
    else if (printable) {
      openList(select, trigger, update);
      typeAhead(key, now);
    } else return;
    event.preventDefault();
    return;
  }
  const { active } = open;
  switch (key) {
    case 'ArrowDown':
      highlight(active + 1);
      break;
    case 'ArrowUp':
      if (event.altKey) choose(active);
      else highlight(active - 1);
      break;
    case 'Home':
      highlight(0);
      break;
    case 'End':
      highlight(open.entries.length - 1);
      break;
    case 'PageDown':
      highlight(active + PAGE_STEP);
      break;
    case 'PageUp':
      highlight(active - PAGE_STEP);
      break;
    case 'Enter':
      choose(active);
      break;
    case ' ':
      // A blank in the middle of a typed word is part of the word.
      if (typingWord(now)) typeAhead(key, now);
      else choose(active);
      break;
    case 'Escape':
      closeOpenDropdown();
      trigger.focus();
      break;
    case 'Tab':
      // The highlighted entry is taken and the focus moves on as usual.
      choose(active);
      return;
    default:
      if (!printable) return;
      typeAhead(key, now);
  }
  event.preventDefault();
}

// The label's text names the trigger: the select's own aria-labelledby, else
// the labels tied to it.
function labelIds(select: HTMLSelectElement): string {
  const given = select.getAttribute('aria-labelledby');
  if (given) return given;
  return Array.from(select.labels ?? [], (label, index) => {
    if (!label.id) label.id = `${select.id || 'customSelect'}Label${index}`;
    return label.id;
  }).join(' ');
}

export function enhanceSelect(select: HTMLSelectElement): void {
  if (select.dataset.customSelect !== undefined) return;
  select.dataset.customSelect = '1';

  const container = document.createElement('div');
  container.className = 'custom-select';
  select.replaceWith(container);
  container.append(select);
  select.style.display = 'none';

  const trigger = document.createElement('button');
  trigger.type = 'button';
  trigger.className = 'custom-select-trigger';
  trigger.setAttribute('role', 'combobox');
  trigger.setAttribute('aria-haspopup', 'listbox');
  trigger.setAttribute('aria-expanded', 'false');
  const labelledBy = labelIds(select);
  if (labelledBy) trigger.setAttribute('aria-labelledby', labelledBy);
  const text = document.createElement('span');
  text.className = 'custom-select-text';
  const arrow = document.createElement('span');
  arrow.className = 'custom-select-arrow';
  arrow.textContent = '▼';
  arrow.setAttribute('aria-hidden', 'true');
  trigger.append(text, arrow);
  container.append(trigger);

  const update = (): void => {
    text.textContent = selectedText(select);
  };
  wrapSelection(select, update);
  select.addEventListener('change', update);

  trigger.addEventListener('click', (event) => {
    event.stopPropagation();
    if (open && open.select === select) {
      closeOpenDropdown();
      return;
    }
    openList(select, trigger, update);
  });
  trigger.addEventListener('keydown', (event) => onTriggerKey(event, select, trigger, update));
  update();
}

// The open list from outside the keyboard: the gamepad moves its highlight,
// chooses, and scrolls it, with the keys' own rules.
export function dropdownIsOpen(): boolean {
  return open !== null;
}

export function moveDropdownHighlight(step: number): void {
  if (open) highlight(open.active + step);
}

export function chooseDropdownHighlight(): void {
  if (open) choose(open.active);
}

export function scrollOpenDropdown(pixels: number): void {
  if (open) open.list.scrollTop += pixels;
}

function insideOpenList(target: EventTarget | null): boolean {
  return open !== null && target instanceof Node && open.list.contains(target);
}

// Installed once, after the selects have been enhanced.
export function installDropdownClosingRules(): void {
  document.addEventListener('mousedown', (event) => {
    if (!open) return;
    if (insideOpenList(event.target)) return;
    if (event.target instanceof Element && event.target.closest('button')) return;
    closeOpenDropdown();
  });
  window.addEventListener('blur', closeOpenDropdown);
  window.addEventListener('resize', closeOpenDropdown);
  // Scrolling moves the trigger away from a fixed list; the list's own
  // scrolling is the one exception, or a long list could never be scrolled.
  document.addEventListener(
    'scroll',
    (event) => {
      if (!insideOpenList(event.target)) closeOpenDropdown();
    },
    true,
  );
}
