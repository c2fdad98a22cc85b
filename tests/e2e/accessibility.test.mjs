// The launcher as a screen reader sees it: its accessibility tree read over a
// private accessibility bus (AT-SPI, through the system's pyatspi), with the
// names and roles of every control on every tab, the stage text reaching the
// tree as a build runs, and the focus moving on by real keys (xdotool) when
// the build disables the button that had it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, startSessionBus, withLauncher, withPowerShell } from './launcher_harness.mjs';

const TREE_READER = fileURLToPath(new URL('./atspi_tree.py', import.meta.url));
const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';

// pyatspi is the system's: the Debian package, for the system's Python.
function readTree(bus, pid) {
  const out = execFileSync('/usr/bin/python3', [TREE_READER, String(pid)], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 20000,
  });
  return JSON.parse(out.toString());
}

// Each control shown on each tab, as [AT-SPI role, name]; the header, the tab
// list and the footer are on every tab.
const EVERY_TAB = [
  ['frame', MAIN_WINDOW],
  ['document web', 'Velmoria Zozizo'],
  ['image', 'Velmoria Zozizo'],
  ['push button', 'Check for Updates'],
  ['status bar', 'Setup Required'],
  ['push button', 'Minimize'],
  ['push button', 'Maximize'],
  ['push button', 'Close'],
  ['page tab list', 'Launcher sections'],
  ['page tab', 'Settings'],
  ['page tab', 'Fixes & Patches'],
  ['page tab', 'Setup Game'],
  ['push button', 'SETUP GAME FIRST'],
];
const TABS = {
  tabBtnSettings: [
    ['push button', 'Setup Game'],
    ['combo box', 'Window Size'],
    ['combo box', 'Display Mode'],
    ['combo box', 'Internal Render Scale'],
    ['combo box', 'Frame Rate Limit'],
    ['combo box', 'Render Path'],
    ['combo box', 'Upscaler'],
    ['combo box', 'Anti-Aliasing'],
    ['check box', 'Enable Vertical Synchronization (VSync)'],
    ['combo box', 'Input Device'],
    ['combo box', 'Game Language'],
    ['combo box', 'Cutscene Speed'],
    ['slider', 'Mouse Sensitivity'],
    ['check box', 'Allow Skipping In-Game Cutscenes'],
    ['check box', 'Skip Intro Logos (Boot directly to title)'],
  ],
  tabBtnFixes: [
    ['check box', 'High FPS Edge Climbing (Step Fix) Experimental'],
    ['check box', 'Engine Delta-Time Smoothing (dt_smooth)'],
    ['check box', 'Sub-Motion Animation Normalization Experimental'],
    ['combo box', 'FOV Multiplier'],
    ['check box', 'Depth of Field (DoF Background Blur)'],
    ['check box', 'Glare & Specular Bloom'],
    ['check box', 'Pause Menu Motion Blur'],
  ],
  tabBtnBuild: [
    ['entry', 'Game data folder'],
    ['push button', 'Browse for the game data folder'],
    ['entry', 'Game disc image (.iso)'],
    ['push button', 'Browse for the game disc image'],
    ['check box', 'Recompile binary from C++ source (Dev only: requires Visual Studio 2022)'],
    ['push button', 'EXTRACT & BUILD GAME FROM .ISO'],
    ['progress bar', 'Build progress'],
    ['push button', 'Copy Log'],
    ['push button', 'Clear'],
    ['log', 'TERMINAL LOG'],
  ],
};

const TAB_NAMES = { tabBtnSettings: 'Settings', tabBtnFixes: 'Fixes & Patches', tabBtnBuild: 'Setup Game' };

const shownWith = (nodes, role, name) =>
  nodes.filter((node) => node.role === role && node.name === name && node.states.includes('showing'));

const click = (launcher, id) => launcher.evaluate(`(document.getElementById(${JSON.stringify(id)}).click(), true)`);

test('accessibility: every control on every tab has its role and name in the AT-SPI tree; the stage text reaches it', async () => {
  const bus = await startSessionBus();
  // The test's own environment must not switch the accessibility bridge off.
  const env = { ...withPowerShell.env, DBUS_SESSION_BUS_ADDRESS: bus.address, WEBKIT_A11Y_BUS_ADDRESS: undefined, NO_AT_BRIDGE: undefined };
  try {
    await withLauncher({ env }, async (launcher) => {
      const pid = launcher.child.pid;
      for (const [tab, controls] of Object.entries(TABS)) {
        await click(launcher, tab);
        const expected = [...EVERY_TAB, ...controls];
        const nodes = await eventually(() => {
          const tree = readTree(bus, pid);
          return expected.every(([role, name]) => shownWith(tree, role, name).length > 0) && tree;
        }, `the ${tab} tab's controls in the tree`, 20000).catch((error) => {
          const tree = readTree(bus, pid);
          const missing = expected.filter(([role, name]) => shownWith(tree, role, name).length === 0);
          throw new Error(`${error.message}\nmissing: ${JSON.stringify(missing)}\ntree: ${JSON.stringify(tree.map((n) => [n.role, n.name]))}`);
        });
        for (const [role, name] of expected) {
          assert.equal(shownWith(nodes, role, name).length, 1, `one ${role} "${name}" on ${tab}`);
        }
        const selected = nodes.filter((node) => node.role === 'page tab' && node.states.includes('selected'));
        assert.deepEqual(selected.map((node) => node.name), [TAB_NAMES[tab]], 'the tab shown is the one selected');
        if (tab === 'tabBtnSettings') {
          const [slider] = shownWith(nodes, 'slider', 'Mouse Sensitivity');
          assert.equal(slider.attributes?.valuetext, '1.0x', 'the slider says its value as its label does');
        }
        // Live regions: the stage text and the badge; the console is not read as it grows.
        const live = Object.fromEntries(nodes.filter((node) => node.attributes?.id).map((node) => [node.attributes.id, node.attributes.live]));
        assert.equal(live.gameStatusBadge, 'polite');
        if (tab === 'tabBtnBuild') {
          assert.equal(live.buildStageText, 'polite');
          assert.equal(live.buildConsole, 'off');
        }
      }

      // The update dialog as a dialog, named by its title.
      await launcher.evaluate("(document.getElementById('updateModal').hidden = false, true)");
      await eventually(() => shownWith(readTree(bus, pid), 'dialog', 'Software Update Available').length === 1,
                       'the update dialog in the tree');
      await launcher.evaluate("(document.getElementById('updateModal').hidden = true, true)");

      // A real build: each stage text reaches the tree as it is shown.
      const iso = join(launcher.root, 'Grendo (USA).iso');
      writeFileSync(iso, 'sample disc image');
      await click(launcher, 'tabBtnBuild');
      await launcher.evaluate(`(document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)}, true)`);
      await launcher.evaluate(`(window.__stages = [], new MutationObserver(() =>
          window.__stages.push(document.getElementById('buildStageText').textContent))
          .observe(document.getElementById('buildStageText'), {childList: true, characterData: true, subtree: true}), true)`);
      await click(launcher, 'btnStartBuild');
      const stageInTree = (text) => readTree(bus, pid).some((node) =>
        node.attributes?.id === 'buildStageText' && node.role === 'status bar' && node.text === text);
      await eventually(() => stageInTree('Build Pipeline Completed Successfully!'), 'the end of the build in the tree', 60000);
      const stages = await launcher.evaluate('window.__stages');
      assert.ok(stages.some((text) => /^\[1\/2\] /.test(text)), `a stage line was shown (${stages})`);
      await eventually(() => shownWith(readTree(bus, pid), 'status bar', 'Game Ready').length === 1, 'the badge in the tree');
    });
  } finally {
    bus.stop();
  }
});

test('accessibility: by real keys, the focus goes from the build button to Cancel, back, and on to LAUNCH GAME; the tree says so', async () => {
  const bus = await startSessionBus();
  const env = { ...withPowerShell.env, DBUS_SESSION_BUS_ADDRESS: bus.address, WEBKIT_A11Y_BUS_ADDRESS: undefined, NO_AT_BRIDGE: undefined };
  try {
    await withLauncher({ args: [], env }, async (launcher) => {
      const iso = join(launcher.root, 'Grendo (USA).iso');
      writeFileSync(iso, 'sample disc image');
      await click(launcher, 'tabBtnBuild');
      await launcher.evaluate(`(() => {
        document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)};
        window.__focusTrail = [];
        document.addEventListener('focusin', (event) => window.__focusTrail.push(event.target.id));
        document.getElementById('btnStartBuild').focus();
        return true;
      })()`);
      execFileSync('xdotool', ['search', '--sync', '--name', MAIN_WINDOW, 'windowfocus', '--sync', 'key', 'Return']);
      await eventually(async () => (await launcher.evaluate('document.activeElement.id')) === 'btnLaunch',
                       'the focus on the launch button once the game is ready', 60000);
      const trail = await launcher.evaluate('window.__focusTrail');
      const order = ['buildProgressSection', 'btnCancelBuild', 'btnStartBuild', 'btnLaunch'];
      assert.deepEqual(trail.slice(1), order, 'the way the focus went from the build button');
      assert.equal(await launcher.evaluate('document.documentElement.dataset.input'), 'keys', 'the ring shows');
      await eventually(() => readTree(bus, launcher.child.pid).some((node) =>
        node.role === 'push button' && node.name === 'LAUNCH GAME' && node.states.includes('focused')),
                       'the focused launch button in the tree');
    });
  } finally {
    bus.stop();
  }
});
