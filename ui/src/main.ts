// Module start: hooks first, so that nothing that follows can fail unseen,
// then the page's handlers, then init.
import { errorText, invoke, isPlainObject } from './bridge';
import { attachRunningBuild, installBuildTab, subscribeBuildEvents } from './build';
import {
  installHeaderRecovery,
  installKeyboard,
  installTabs,
  installWindowChrome,
  refreshMaximizeIcon,
  startCompositorKeepAlive,
} from './chrome';
import { enhanceSelect, installDropdownClosingRules } from './dropdown';
import { installGamepadNavigation } from './gamepad';
import { applyDocumentTexts, startLanguage, t } from './i18n';
import { installInputModeTracking } from './input-mode';
import { installClickLogger, installGlobalErrorHooks, logInitLine, logToNative } from './logging';
import { applySettings, DEFAULT_SETTINGS, installSettingsControls } from './settings';
import { page } from './state';
import { installLaunchButton, refreshGameStatus, stepStatusPulse } from './status';
import { installUpdateFlow } from './update';

function addDevBadge(): void {
  const badge = document.createElement('span');
  badge.id = 'devModeBadge';
  badge.className = 'badge dev-badge';
  badge.textContent = t('header.devBadge');
  const group = document.querySelector('#appHeader .header-left');
  (group ?? document.getElementById('appHeader'))?.append(badge);
}

async function init(): Promise<void> {
  logToNative('init() started');

  let devMode = false;
  try {
    devMode = (await invoke('is_dev_mode')) === true;
  } catch (error) {
    console.warn('Could not determine dev mode:', error);
  }
  if (devMode) addDevBadge();
  else for (const element of document.querySelectorAll('[data-dev-only]')) element.remove();

  try {
    const loaded = await invoke('load_settings');
    if (isPlainObject(loaded)) page.currentSettings = { ...DEFAULT_SETTINGS, ...loaded };
  } catch (error) {
    console.warn('Could not load settings:', error);
    logToNative(`Could not load settings: ${errorText(error)}`);
  }

  applySettings(page.currentSettings);

  // Before the status: a running build keeps the launch button disabled.
  await attachRunningBuild();
  await refreshGameStatus();
  await refreshMaximizeIcon();
  logToNative('init() completed successfully');
  // The page shows from here on: until now the window showed its background.
  document.body.dataset.ready = 'true';
}

// The rest needs the parsed document, and the language's texts: the page
// fills them in before anything is shown or measured.
function startPage(): void {
  applyDocumentTexts();
  startCompositorKeepAlive(stepStatusPulse);
  installKeyboard();
  installInputModeTracking();
  installClickLogger();
  installHeaderRecovery();

  page.currentSettings = { ...DEFAULT_SETTINGS };
  // Before the first layout (the style sheet holds it back until the page has
  // started): the native selects would be measured with all their options,
  // and the language list's Korean and Japanese names would load a CJK font
  // that nothing shows until the list is opened.
  for (const select of document.querySelectorAll('select')) enhanceSelect(select);
  installDropdownClosingRules();
  installTabs();
  installWindowChrome();
  installBuildTab();
  installSettingsControls();
  installLaunchButton();
  installUpdateFlow();
  installGamepadNavigation();
  subscribeBuildEvents();
  document.documentElement.dataset.started = 'true';

  void init();
}

// The module is loaded async, so it runs as soon as it has arrived instead of
// after the stylesheet and the page's first layout, which under software
// rendering came much later (docs/PERFORMANCE.md); the document may still be
// parsing.
// The catalog of a language other than English is fetched meanwhile.
installGlobalErrorHooks();
logInitLine();
const texts = startLanguage();
function whenParsed(): void {
  if (texts) void texts.then(startPage);
  else startPage();
}
if (document.readyState === 'loading')
  document.addEventListener('DOMContentLoaded', whenParsed, { once: true });
else whenParsed();
