// The layout check for texts of other lengths and scripts, shared by the page
// test (long_texts.test.mjs), the end-to-end test against the real launcher
// (tests/e2e/layout_languages.test.mjs) and the screenshot tool
// (screenshots.mjs). The functions marked "in the page" run in the page and
// are passed there as source text: they use nothing from this module.
import { fileURLToPath } from 'node:url';

// The window's minimum and default inner sizes (the native window config).
export const MINIMUM_SIZE = { width: 840, height: 540 };
export const DEFAULT_SIZE = { width: 980, height: 710 };

export const TABS = [
  { name: 'settings', button: '#tabBtnSettings' },
  { name: 'fixes', button: '#tabBtnFixes' },
  { name: 'setup', button: '#tabBtnBuild' },
];

// Boxes that cut their text short or scroll it on purpose; the check passes
// over their overflow (on the named axis) but not over their children's.
export const INTENTIONAL_CUTS = [
  {
    selector: '#buildStageText',
    axis: 'x',
    reason: 'the running stage line ends in an ellipsis so that its time and percent stay in view',
  },
  {
    selector: '.path-input',
    axis: 'x',
    reason: 'a long path scrolls inside its field, as in any text field',
  },
  {
    selector: '.custom-select-list',
    axis: 'y',
    reason: 'an open drop-down list scrolls past its highest size',
  },
];

// Texts a translation would not change: numbers, the version, glyphs.
export const NOT_MESSAGES = [
  '#appVersionBadge',
  '.custom-select-arrow',
  '#mouseSensitivityVal',
  '.percent-text',
  '#buildStageClock',
  '#updateModalVersion',
];

// The pseudo-language's function, compiled from its TypeScript source, with
// its source as a script that puts it on the page's window as __pseudoText.
// In the page: the families of each font custom property that `names` maps
// a key to ({sans: '--fontSans'} -> {sans: ['Inter', ...]}), in order, read
// in the document's language `lang` where one is given; and the body's family.
export function fontStacks({ names, lang }) {
  if (lang) document.documentElement.lang = lang;
  const style = getComputedStyle(document.documentElement);
  const stacks = { body: getComputedStyle(document.body).fontFamily };
  for (const [key, property] of Object.entries(names)) {
    stacks[key] = style
      .getPropertyValue(property)
      .split(',')
      .map((family) => family.trim().replace(/^['"]|['"]$/g, ''));
  }
  return stacks;
}

export async function loadPseudoText() {
  const { build } = await import('esbuild');
  const entry = fileURLToPath(new URL('../src/pseudo-language.ts', import.meta.url));
  const bundle = async (format) =>
    (
      await build({
        entryPoints: [entry],
        bundle: true,
        write: false,
        format,
        globalName: '__pseudoLanguage',
        charset: 'utf8',
        logLevel: 'warning',
      })
    ).outputFiles[0].text;
  const module = await import(
    `data:text/javascript;charset=utf-8,${encodeURIComponent(await bundle('esm'))}`
  );
  const script = `${await bundle('iife')}\nwindow.__pseudoText = __pseudoLanguage.pseudoText;`;
  return { pseudoText: module.pseudoText, script };
}

// In the page: sets the language of the document and replaces its texts: with
// `pseudo`, each with window.__pseudoText of itself; otherwise those that
// `table` (English text -> text) names. Visible text nodes, the option texts
// (and so the drop-downs' triggers and lists) and the title, aria-label and
// placeholder attributes change; the texts inside `skip` stay.
export function replaceTexts({ lang, pseudo, table, skip }) {
  document.documentElement.lang = lang;
  const change = (text) => {
    const core = text.trim();
    if (core === '') return text;
    let changed;
    if (pseudo) changed = window.__pseudoText(core);
    else if (Object.hasOwn(table, core)) changed = table[core];
    else return text;
    const start = text.indexOf(core);
    return text.slice(0, start) + changed + text.slice(start + core.length);
  };
  const skipped = (node) => {
    const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    return (
      !element ||
      element.closest('script, style') ||
      skip.some((selector) => element.closest(selector))
    );
  };
  for (const select of document.querySelectorAll('select')) {
    const chosen = select.selectedIndex;
    for (const option of select.options) option.text = change(option.text);
    // The drop-down brings its trigger up to date on a new selection.
    select.selectedIndex = chosen;
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  for (const node of nodes) {
    // A drop-down's trigger shows its option's text, changed with the option.
    if (skipped(node) || node.parentElement.closest('select, .custom-select-trigger')) continue;
    const changed = change(node.data);
    if (changed !== node.data) node.data = changed;
  }
  for (const name of ['title', 'aria-label', 'placeholder']) {
    for (const element of document.querySelectorAll(`[${name}]`)) {
      if (!skipped(element)) element.setAttribute(name, change(element.getAttribute(name)));
    }
  }
}

// In the page: what does not hold. `cuts` are INTENTIONAL_CUTS. Returns
//   clipped: boxes whose content is wider or taller than the box (scroll
//     size beyond client size; a scrolling box only sideways), or that reach
//     out of the window;
//   placeholders: text fields whose placeholder is wider than the field;
//   overlapping: pairs of controls whose visible boxes overlap;
//   headerHeight, headerWrapped: the header's height and its texts that run
//     over more than one line.
// Only what is shown counts: with the update dialog open, only the dialog.
export function measureLayout({ cuts }) {
  const name = (element) => {
    let label = element.tagName.toLowerCase();
    if (element.id) label += `#${element.id}`;
    else if (typeof element.className === 'string' && element.className.trim())
      label += `.${element.className.trim().split(/\s+/).join('.')}`;
    const text = (element.textContent || element.getAttribute('aria-label') || '')
      .trim()
      .replace(/\s+/g, ' ');
    return text ? `${label} "${text.slice(0, 40)}"` : label;
  };
  const shown = (element) =>
    element.getClientRects().length > 0 &&
    getComputedStyle(element).visibility !== 'hidden' &&
    !element.closest('.visually-hidden, .compositor-keepalive, svg');
  const modal = document.getElementById('updateModal');
  const root = modal && !modal.hidden ? modal : document.body;
  const scrolls = (value) => value === 'auto' || value === 'scroll';
  const allowed = (element, axis) =>
    cuts.some((cut) => cut.axis === axis && element.matches(cut.selector));

  const clipped = [];
  for (const element of [root, ...root.querySelectorAll('*')]) {
    if (!shown(element) || element.matches('input[type=checkbox], input[type=range]')) continue;
    const style = getComputedStyle(element);
    if (style.display === 'inline' || style.display === 'contents') continue;
    const wide = element.scrollWidth > element.clientWidth + 1 && !allowed(element, 'x');
    const tall =
      element.scrollHeight > element.clientHeight + 1 &&
      !scrolls(style.overflowY) &&
      !allowed(element, 'y');
    const box = element.getBoundingClientRect();
    const outside =
      box.left < -0.5 ||
      box.right > window.innerWidth + 0.5 ||
      box.bottom > window.innerHeight + 0.5;
    // Content scrolled out of a scrolling area is not outside the window.
    const inScroller =
      outside && element.parentElement?.closest('#content, .modal-panel, .build-console');
    if (wide || tall || (outside && !inScroller)) {
      clipped.push(
        `${name(element)}: scroll ${element.scrollWidth}x${element.scrollHeight} client ${element.clientWidth}x${element.clientHeight}` +
          (outside ? ' outside the window' : ''),
      );
    }
  }

  const placeholders = [];
  const canvas = document.createElement('canvas').getContext('2d');
  for (const field of root.querySelectorAll('input[placeholder]')) {
    if (!shown(field) || field.value !== '') continue;
    const style = getComputedStyle(field);
    canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (canvas.measureText(field.placeholder).width > room + 1) placeholders.push(name(field));
  }

  // A control's visible box: its box within every box that clips it.
  const visibleBox = (element) => {
    let { left, top, right, bottom } = element.getBoundingClientRect();
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const clip = parent.getBoundingClientRect();
      left = Math.max(left, clip.left);
      top = Math.max(top, clip.top);
      right = Math.min(right, clip.right);
      bottom = Math.min(bottom, clip.bottom);
    }
    return right - left > 0.5 && bottom - top > 0.5 ? { left, top, right, bottom } : null;
  };
  const controls = Array.from(
    root.querySelectorAll(
      'button, input, select, a[href], [tabindex]:not([tabindex="-1"]), [role=tab]',
    ),
  )
    .filter(shown)
    .map((element) => ({ element, box: visibleBox(element) }))
    .filter((control) => control.box);
  const overlapping = [];
  for (let i = 0; i < controls.length; i += 1) {
    for (let j = i + 1; j < controls.length; j += 1) {
      const [a, b] = [controls[i], controls[j]];
      if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
      const across = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
      const down = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
      if (across > 0.5 && down > 0.5) overlapping.push(`${name(a.element)} / ${name(b.element)}`);
    }
  }

  // A text runs over more than one line when its line boxes start at
  // different heights.
  const header = document.getElementById('appHeader');
  const headerWrapped = [];
  const walker = document.createTreeWalker(header, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const node = walker.currentNode;
    if (node.data.trim() === '' || !shown(node.parentElement)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const tops = new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top)));
    if (tops.size > 1) headerWrapped.push(name(node.parentElement));
  }
  return {
    clipped,
    placeholders,
    overlapping,
    headerHeight: header.getBoundingClientRect().height,
    headerWrapped,
  };
}

// What of a measureLayout result does not hold, as one object (empty when all
// holds); `headerHeight`, when given, is the header's height in English.
export function layoutProblems(result, headerHeight) {
  const wrong = {};
  for (const kind of ['clipped', 'placeholders', 'overlapping', 'headerWrapped']) {
    if (result[kind].length) wrong[kind] = result[kind];
  }
  if (headerHeight !== undefined && Math.abs(result.headerHeight - headerHeight) > 0.5) {
    wrong.headerHeight = result.headerHeight;
  }
  return wrong;
}

// A realistic long text for each of the page's texts most at risk, in German
// and French (longer than English) and Japanese and Korean (another script,
// taller glyphs, lines broken anywhere): the check's own samples, not the
// catalogs' translations.
export const SAMPLES = {
  de: {
    'Game Ready': 'Spiel bereit',
    'SETUP GAME FIRST': 'ZUERST DAS SPIEL EINRICHTEN',
    Missing: 'Fehlt',
    Pending: 'Ausstehend',
    'Extracted (Ready)': 'Entpackt (bereit)',
    'Check for Updates': 'Nach Aktualisierungen suchen',
    'Updating (100%)...': 'Wird aktualisiert (100 %)...',
    'Checking Status...': 'Status wird geprüft...',
    'Setup Required': 'Einrichtung erforderlich',
    Minimize: 'Minimieren',
    Maximize: 'Maximieren',
    Close: 'Schließen',
    Settings: 'Einstellungen',
    'Fixes & Patches': 'Korrekturen und Patches',
    'Setup Game': 'Spiel einrichten',
    'Game assets or executable are missing. Extract your legally owned game disc to play!':
      'Spieldateien oder die ausführbare Datei fehlen. Entpacken Sie Ihre rechtmäßig erworbene Spiel-Disc, um zu spielen!',
    'Display & Graphics': 'Anzeige und Grafik',
    'Window Size': 'Fenstergröße',
    'Display Mode': 'Anzeigemodus',
    'Internal Render Scale': 'Interne Renderskalierung',
    'Frame Rate Limit': 'Bildwiederholratenbegrenzung',
    'Render Path': 'Renderpfad',
    Upscaler: 'Hochskalierung',
    'Anti-Aliasing': 'Kantenglättung',
    'Enable Vertical Synchronization (VSync)': 'Vertikale Synchronisierung aktivieren (VSync)',
    'Gameplay & Controls': 'Spielablauf und Steuerung',
    'Input Device': 'Eingabegerät',
    'Game Language': 'Spielsprache',
    'Cutscene Speed': 'Zwischensequenzgeschwindigkeit',
    'Mouse Sensitivity': 'Mausempfindlichkeit',
    'Allow Skipping In-Game Cutscenes': 'Überspringen von Zwischensequenzen im Spiel erlauben',
    'Skip Intro Logos (Boot directly to title)':
      'Intro-Logos überspringen (direkt zum Titelbildschirm starten)',
    'Gamepad / Controller': 'Gamepad / Controller',
    'Keyboard & Mouse': 'Tastatur und Maus',
    '1x (Normal Speed)': '1x (Normale Geschwindigkeit)',
    'Uncapped (Experimental)': 'Unbegrenzt (Experimentell)',
    '30 FPS (Original Physics)': '30 FPS (Originalphysik)',
    'Vulkan (FBO - Recommended)': 'Vulkan (FBO – Empfohlen)',
    Windowed: 'Fenstermodus',
    Fullscreen: 'Vollbild',
    'TARGET PROFILE': 'ZIELPROFIL',
    'USA RETAIL': 'USA-VERKAUFSVERSION',
    'Engine / Recompiler:': 'Engine / Neukompilierer:',
    'Target Binary:': 'Zielprogrammdatei:',
    'Physics & Movement': 'Physik und Bewegung',
    'High FPS Edge Climbing (Step Fix)': 'Kantenklettern bei hoher Bildrate (Stufenkorrektur)',
    Experimental: 'Experimentell',
    'Engine Delta-Time Smoothing (dt_smooth)': 'Glättung der Engine-Deltazeit (dt_smooth)',
    'Animation & Timing': 'Animation und Zeitsteuerung',
    'Sub-Motion Animation Normalization': 'Normalisierung der Teilbewegungsanimationen',
    'Camera Field of View': 'Sichtfeld der Kamera',
    'FOV Multiplier': 'Sichtfeldmultiplikator',
    '1.0x (Original Console FOV - Recommended)':
      '1,0x (Ursprüngliches Konsolen-Sichtfeld – Empfohlen)',
    'Post-Processing Toggles': 'Nachbearbeitungseffekte',
    'Depth of Field (DoF Background Blur)': 'Tiefenschärfe (Hintergrundunschärfe)',
    'Glare & Specular Bloom': 'Blendung und Glanzlicht-Bloom',
    'Pause Menu Motion Blur': 'Bewegungsunschärfe im Pausenmenü',
    'Game Installation Status': 'Status der Spielinstallation',
    '1. Assets': '1. Spieldateien',
    '2. Decrypted XEX': '2. Entschlüsselte XEX',
    '3. Game Binary': '3. Spielprogrammdatei',
    'Checking...': 'Wird geprüft...',
    'Game Data Folder': 'Spieldatenordner',
    'ASSET DIR': 'SPIELDATEIEN',
    'Directory containing extracted game assets and default.xex.':
      'Verzeichnis mit den entpackten Spieldateien und der default.xex.',
    'Browse...': 'Durchsuchen...',
    'Open Folder': 'Ordner öffnen',
    'Select Game Disc Image': 'Abbild der Spiel-Disc auswählen',
    'Select .iso file...': '.iso-Datei auswählen...',
    'Recompile binary from C++ source': 'Programmdatei aus dem C++-Quellcode neu kompilieren',
    '(Dev only: requires Visual Studio 2022)': '(Nur für Entwickler: erfordert Visual Studio 2022)',
    'Dev Tool': 'Entwicklerwerkzeug',
    'EXTRACT & BUILD GAME FROM .ISO': 'SPIEL AUS DER .ISO ENTPACKEN UND ERSTELLEN',
    'Ready to extract and build': 'Bereit zum Entpacken und Erstellen',
    Cancel: 'Abbrechen',
    'TERMINAL LOG': 'TERMINALPROTOKOLL',
    'Open Log': 'Protokoll öffnen',
    'Copy Log': 'Protokoll kopieren',
    Clear: 'Leeren',
    'LAUNCH GAME': 'SPIEL STARTEN',
    'Software Update Available': 'Softwareaktualisierung verfügbar',
    'A new version of': 'Eine neue Version von',
    'is available:': 'ist verfügbar:',
    'Installing and restarting launcher...':
      'Aktualisierung wird installiert und der Launcher neu gestartet...',
    Later: 'Später',
    'Update Now': 'Jetzt aktualisieren',
  },
  fr: {
    'Game Ready': 'Jeu prêt',
    'SETUP GAME FIRST': 'CONFIGUREZ D’ABORD LE JEU',
    Missing: 'Manquant',
    Pending: 'En attente',
    'Check for Updates': 'Rechercher des mises à jour',
    'Updating (100%)...': 'Mise à jour (100 %)...',
    'Checking Status...': 'Vérification de l’état...',
    'Setup Required': 'Configuration requise',
    Minimize: 'Réduire',
    Maximize: 'Agrandir',
    Close: 'Fermer',
    Settings: 'Paramètres',
    'Fixes & Patches': 'Correctifs et patchs',
    'Setup Game': 'Installer le jeu',
    'Game assets or executable are missing. Extract your legally owned game disc to play!':
      'Les fichiers du jeu ou l’exécutable sont introuvables. Extrayez le disque de jeu que vous possédez légalement pour jouer !',
    'Display & Graphics': 'Affichage et graphismes',
    'Window Size': 'Taille de la fenêtre',
    'Display Mode': 'Mode d’affichage',
    'Internal Render Scale': 'Échelle de rendu interne',
    'Frame Rate Limit': 'Limite d’images par seconde',
    'Render Path': 'Chemin de rendu',
    Upscaler: 'Mise à l’échelle',
    'Anti-Aliasing': 'Anticrénelage',
    'Enable Vertical Synchronization (VSync)': 'Activer la synchronisation verticale (VSync)',
    'Gameplay & Controls': 'Jouabilité et commandes',
    'Input Device': 'Périphérique d’entrée',
    'Game Language': 'Langue du jeu',
    'Cutscene Speed': 'Vitesse des cinématiques',
    'Mouse Sensitivity': 'Sensibilité de la souris',
    'Allow Skipping In-Game Cutscenes': 'Autoriser le passage des cinématiques en jeu',
    'Skip Intro Logos (Boot directly to title)':
      'Passer les logos d’introduction (démarrer directement sur l’écran titre)',
    'Keyboard & Mouse': 'Clavier et souris',
    '1x (Normal Speed)': '1x (vitesse normale)',
    'Uncapped (Experimental)': 'Illimitée (expérimental)',
    'Vulkan (FBO - Recommended)': 'Vulkan (FBO – recommandé)',
    Windowed: 'Fenêtré',
    Fullscreen: 'Plein écran',
    'TARGET PROFILE': 'PROFIL CIBLE',
    'USA RETAIL': 'VERSION COMMERCIALE USA',
    'Target Binary:': 'Binaire cible :',
    'Physics & Movement': 'Physique et déplacements',
    'High FPS Edge Climbing (Step Fix)':
      'Escalade des rebords à haute fréquence d’images (correctif de pas)',
    Experimental: 'Expérimental',
    'Engine Delta-Time Smoothing (dt_smooth)': 'Lissage du delta-temps du moteur (dt_smooth)',
    'Animation & Timing': 'Animation et synchronisation',
    'Sub-Motion Animation Normalization': 'Normalisation des animations de sous-mouvement',
    'Camera Field of View': 'Champ de vision de la caméra',
    'FOV Multiplier': 'Multiplicateur du champ de vision',
    '1.0x (Original Console FOV - Recommended)':
      '1,0x (champ de vision d’origine de la console – recommandé)',
    'Post-Processing Toggles': 'Effets de post-traitement',
    'Depth of Field (DoF Background Blur)': 'Profondeur de champ (flou d’arrière-plan)',
    'Glare & Specular Bloom': 'Éblouissement et halo spéculaire',
    'Pause Menu Motion Blur': 'Flou de mouvement du menu pause',
    'Game Installation Status': 'État de l’installation du jeu',
    '1. Assets': '1. Fichiers du jeu',
    '2. Decrypted XEX': '2. XEX déchiffré',
    '3. Game Binary': '3. Exécutable du jeu',
    'Checking...': 'Vérification...',
    'Game Data Folder': 'Dossier des données du jeu',
    'ASSET DIR': 'DOSSIER DES FICHIERS',
    'Browse...': 'Parcourir...',
    'Open Folder': 'Ouvrir le dossier',
    'Select Game Disc Image': 'Sélectionner l’image du disque de jeu',
    'Select .iso file...': 'Sélectionner un fichier .iso...',
    'Recompile binary from C++ source': 'Recompiler l’exécutable à partir des sources C++',
    '(Dev only: requires Visual Studio 2022)':
      '(Développeurs uniquement : nécessite Visual Studio 2022)',
    'Dev Tool': 'Outil de développement',
    'EXTRACT & BUILD GAME FROM .ISO': 'EXTRAIRE ET CONSTRUIRE LE JEU À PARTIR DE L’ISO',
    'Ready to extract and build': 'Prêt pour l’extraction et la construction',
    Cancel: 'Annuler',
    'TERMINAL LOG': 'JOURNAL DU TERMINAL',
    'Open Log': 'Ouvrir le journal',
    'Copy Log': 'Copier le journal',
    Clear: 'Effacer',
    'LAUNCH GAME': 'LANCER LE JEU',
    'Software Update Available': 'Mise à jour du logiciel disponible',
    'A new version of': 'Une nouvelle version de',
    'is available:': 'est disponible :',
    'Installing and restarting launcher...': 'Installation et redémarrage du lanceur en cours...',
    Later: 'Plus tard',
    'Update Now': 'Mettre à jour maintenant',
  },
  ja: {
    'Game Ready': 'ゲームの準備完了',
    'SETUP GAME FIRST': 'まずゲームをセットアップしてください',
    Missing: '見つかりません',
    Pending: '保留中',
    'Check for Updates': 'アップデートを確認',
    'Updating (100%)...': '更新中 (100%)...',
    'Checking Status...': '状態を確認しています...',
    'Setup Required': 'セットアップが必要です',
    Minimize: '最小化',
    Maximize: '最大化',
    Close: '閉じる',
    Settings: '設定',
    'Fixes & Patches': '修正とパッチ',
    'Setup Game': 'ゲームのセットアップ',
    'Game assets or executable are missing. Extract your legally owned game disc to play!':
      'ゲームのアセットまたは実行ファイルが見つかりません。プレイするには、正規に所有しているゲームディスクを展開してください。',
    'Display & Graphics': '表示とグラフィック',
    'Window Size': 'ウィンドウサイズ',
    'Display Mode': '表示モード',
    'Internal Render Scale': '内部レンダリング解像度',
    'Frame Rate Limit': 'フレームレート上限',
    'Render Path': 'レンダリング方式',
    Upscaler: 'アップスケーラー',
    'Anti-Aliasing': 'アンチエイリアス',
    'Enable Vertical Synchronization (VSync)': '垂直同期を有効にする (VSync)',
    'Gameplay & Controls': 'ゲームプレイと操作',
    'Input Device': '入力デバイス',
    'Game Language': 'ゲームの言語',
    'Cutscene Speed': 'カットシーンの速度',
    'Mouse Sensitivity': 'マウス感度',
    'Allow Skipping In-Game Cutscenes': 'ゲーム内カットシーンのスキップを許可',
    'Skip Intro Logos (Boot directly to title)': 'イントロのロゴをスキップ (タイトル画面から起動)',
    'High FPS Edge Climbing (Step Fix)': '高フレームレート時の段差登り (ステップ修正)',
    Experimental: '試験的',
    'Camera Field of View': 'カメラの視野角',
    'FOV Multiplier': '視野角の倍率',
    'Game Installation Status': 'ゲームのインストール状態',
    'Game Data Folder': 'ゲームデータフォルダー',
    'Browse...': '参照...',
    'Open Folder': 'フォルダーを開く',
    'Select Game Disc Image': 'ゲームディスクのイメージを選択',
    'EXTRACT & BUILD GAME FROM .ISO': '.ISO からゲームを展開してビルド',
    'Ready to extract and build': '展開とビルドの準備ができました',
    Cancel: 'キャンセル',
    'TERMINAL LOG': 'ターミナルログ',
    'Open Log': 'ログを開く',
    'Copy Log': 'ログをコピー',
    Clear: 'クリア',
    'LAUNCH GAME': 'ゲームを起動',
    'Software Update Available': 'ソフトウェアの更新があります',
    Later: '後で',
    'Update Now': '今すぐ更新',
  },
  ko: {
    'Game Ready': '게임 준비 완료',
    'SETUP GAME FIRST': '먼저 게임을 설정하세요',
    Missing: '없음',
    Pending: '대기 중',
    'Check for Updates': '업데이트 확인',
    'Updating (100%)...': '업데이트 중 (100%)...',
    'Checking Status...': '상태 확인 중...',
    'Setup Required': '설정 필요',
    Minimize: '최소화',
    Maximize: '최대화',
    Close: '닫기',
    Settings: '설정',
    'Fixes & Patches': '수정 및 패치',
    'Setup Game': '게임 설정',
    'Game assets or executable are missing. Extract your legally owned game disc to play!':
      '게임 에셋 또는 실행 파일이 없습니다. 플레이하려면 정품으로 소유한 게임 디스크를 추출하세요!',
    'Display & Graphics': '디스플레이 및 그래픽',
    'Window Size': '창 크기',
    'Internal Render Scale': '내부 렌더링 배율',
    'Frame Rate Limit': '프레임 속도 제한',
    'Enable Vertical Synchronization (VSync)': '수직 동기화 사용 (VSync)',
    'Gameplay & Controls': '게임플레이 및 조작',
    'Game Language': '게임 언어',
    'Mouse Sensitivity': '마우스 감도',
    'Skip Intro Logos (Boot directly to title)': '인트로 로고 건너뛰기 (타이틀 화면으로 바로 시작)',
    'High FPS Edge Climbing (Step Fix)': '높은 FPS에서 모서리 오르기 (스텝 수정)',
    'Camera Field of View': '카메라 시야각',
    'Game Installation Status': '게임 설치 상태',
    'Game Data Folder': '게임 데이터 폴더',
    'Browse...': '찾아보기...',
    'Open Folder': '폴더 열기',
    'Select Game Disc Image': '게임 디스크 이미지 선택',
    'EXTRACT & BUILD GAME FROM .ISO': '.ISO에서 게임 추출 및 빌드',
    Cancel: '취소',
    'TERMINAL LOG': '터미널 로그',
    'Open Log': '로그 열기',
    'Copy Log': '로그 복사',
    Clear: '지우기',
    'LAUNCH GAME': '게임 실행',
    'Software Update Available': '소프트웨어 업데이트 사용 가능',
    Later: '나중에',
    'Update Now': '지금 업데이트',
  },
};
