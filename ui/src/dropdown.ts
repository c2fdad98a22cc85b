// The page's own drop-down: it replaces the look of every native select
// element while the select stays the holder of the value, so the rest of the
// page reads and writes the select as usual.

interface OpenList {
  select: HTMLSelectElement;
  trigger: HTMLButtonElement;
  list: HTMLDivElement;
}

const LIST_MAX_HEIGHT = 220;
const EDGE_MARGIN = 6;
const TRIGGER_GAP = 2;

let open: OpenList | null = null;

export function closeOpenDropdown(): void {
  if (!open) return;
  open.list.remove();
  open.trigger.setAttribute('aria-expanded', 'false');
  open = null;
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

function openList(select: HTMLSelectElement, trigger: HTMLButtonElement, update: () => void): void {
  const list = document.createElement('div');
  list.className = 'custom-select-list';
  list.setAttribute('role', 'listbox');
  list.dataset.for = select.id;
  Array.from(select.options).forEach((option, index) => {
    const entry = document.createElement('div');
    entry.className = 'custom-select-option';
    entry.setAttribute('role', 'option');
    entry.textContent = option.text;
    if (index === select.selectedIndex) {
      entry.classList.add('selected');
      entry.setAttribute('aria-selected', 'true');
    }
    entry.addEventListener('mousedown', (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (index !== select.selectedIndex) {
        select.selectedIndex = index;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }
      update();
      closeOpenDropdown();
    });
    list.append(entry);
  });
  document.body.append(list);
  place(list, trigger);
  const chosen = list.querySelector<HTMLElement>('.selected');
  if (chosen && chosen.offsetTop + chosen.offsetHeight > list.clientHeight) {
    list.scrollTop = chosen.offsetTop - list.clientHeight / 2;
  }
  trigger.setAttribute('aria-expanded', 'true');
  open = { select, trigger, list };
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
  trigger.setAttribute('aria-haspopup', 'listbox');
  trigger.setAttribute('aria-expanded', 'false');
  const text = document.createElement('span');
  text.className = 'custom-select-text';
  const arrow = document.createElement('span');
  arrow.className = 'custom-select-arrow';
  arrow.textContent = '▼';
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
    closeOpenDropdown();
    openList(select, trigger, update);
  });
  trigger.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && open && open.select === select) closeOpenDropdown();
  });
  update();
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
