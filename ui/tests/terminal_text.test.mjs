// How the console reads a child's output line, as a plain module: compiled
// from its TypeScript source here and imported without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const compiled = await build({
  entryPoints: [fileURLToPath(new URL('../src/terminal-text.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  write: false,
  logLevel: 'warning',
});
const source = compiled.outputFiles[0].text;
const { TerminalReader, PLAIN, RGB_FLAG, paletteRgb, readableOnDark } =
  await import(`data:text/javascript;base64,${Buffer.from(source).toString('base64')}`);

const E = '\x1b';
const rgb = (r, g, b) => RGB_FLAG + (r << 16) + (g << 8) + b;

// A style as the differences from the plain one, so that cases stay short.
function brief(style) {
  const out = {};
  for (const [key, value] of Object.entries(style)) if (value !== PLAIN[key]) out[key] = value;
  return out;
}

// The lines read in turn by one reader: each as [text, spans as [text, style]
// or null when the line is plain].
function readAll(lines) {
  const reader = new TerminalReader();
  return lines.map((raw) => {
    const line = reader.read(raw);
    return [line.text, line.spans && line.spans.map((span) => [span.text, brief(span.style)])];
  });
}

describe('terminal text', () => {
  const cases = [
    ['plain text stays as it is', ['hello world'], [['hello world', null]]],
    ['text that looks like markup stays text', ['<b>x</b> &amp; <img src=x onerror=alert(1)>'], [['<b>x</b> &amp; <img src=x onerror=alert(1)>', null]]],
    ['an 8-colour foreground, then its reset', [`a${E}[31mred${E}[39mb`], [['aredb', [['a', {}], ['red', { fg: 1 }], ['b', {}]]]]],
    ['a bright colour and a background', [`${E}[92;41mx`], [['x', [['x', { fg: 10, bg: 1 }]]]]],
    ['bright backgrounds and their reset', [`${E}[103mx${E}[49my`], [['xy', [['x', { bg: 11 }], ['y', {}]]]]],
    ['the error record of PowerShell: red bold, then a full reset', [`${E}[31;1mWrite-Error: ${E}[31;1mcannot read the disc${E}[0m`],
      [['Write-Error: cannot read the disc', [['Write-Error: cannot read the disc', { fg: 1, bold: true }]]]]],
    ['256 colours, foreground and background', [`${E}[38;5;208mo${E}[48;5;21mb`], [['ob', [['o', { fg: 208 }], ['b', { fg: 208, bg: 21 }]]]]],
    ['24-bit colours with semicolons', [`${E}[38;2;255;128;0mx${E}[48;2;1;2;3my`], [['xy', [['x', { fg: rgb(255, 128, 0) }], ['y', { fg: rgb(255, 128, 0), bg: rgb(1, 2, 3) }]]]]],
    ['24-bit and 256 colours with colons', [`${E}[38:2::10:20:30mx${E}[38:5:9my${E}[48:2:4:5:6mz`],
      [['xyz', [['x', { fg: rgb(10, 20, 30) }], ['y', { fg: 9 }], ['z', { fg: 9, bg: rgb(4, 5, 6) }]]]]],
    ['a colour out of range changes nothing, and what follows it still counts', [`${E}[38;5;300;1mx`], [['x', [['x', { bold: true }]]]]],
    ['bold, dim, italic, underline, strike and their resets', [`${E}[1;2;3;4;9mA${E}[22mB${E}[23;24;29mC`],
      [['ABC', [['A', { bold: true, dim: true, italic: true, underline: true, strike: true }], ['B', { italic: true, underline: true, strike: true }], ['C', {}]]]]],
    ['an empty SGR resets; 4:0 ends the underline', [`${E}[4;32mu${E}[4:0mv${E}[mw`], [['uvw', [['u', { fg: 2, underline: true }], ['v', { fg: 2 }], ['w', {}]]]]],
    ['nested styles: each sequence adds to the one before', [`${E}[1mb${E}[34mbb${E}[4mbbu${E}[0m.`],
      [['bbbbbu.', [['b', { bold: true }], ['bb', { bold: true, fg: 4 }], ['bbu', { bold: true, fg: 4, underline: true }], ['.', {}]]]]],
    ['the style carries to the next line until reset', [`${E}[36mcyan`, 'still', `${E}[0mplain`],
      [['cyan', [['cyan', { fg: 6 }]]], ['still', [['still', { fg: 6 }]]], ['plain', null]]],
    ['a sequence split across two lines is joined', [`before${E}[3`, '1mred'], [['before', null], ['red', [['red', { fg: 1 }]]]]],
    ['a lone ESC at a line end joins the next line', [`x${E}`, '[1mbold'], [['x', null], ['bold', [['bold', { bold: true }]]]]],
    ['a lone ESC before text drops with the character it introduces', [`a${E}bc`], [['ac', null]]],
    ['ESC before a control character goes alone', [`a${E}\tb`], [['a\tb', null]]],
    ['other control sequences are removed', [`${E}[2K${E}[1;1H${E}[?25lclean${E}[?25h${E}[3A`], [['clean', null]]],
    ['a private form ending in m is no SGR', [`${E}[?1mx`], [['x', null]]],
    ['OSC titles and hyperlinks go, with either terminator', [`${E}]0;title\x07a${E}]8;;https://x.test${E}\\link${E}]8;;${E}\\b`], [['alinkb', null]]],
    ['an OSC never ended ends with its line', [`a${E}]0;title`, 'next'], [['a', null], ['next', null]]],
    ['C1 controls: CSI, OSC and the others', ['\u009b31mred\u009b0m \u009d0;t\u009c.\u0085'], [['red .', [['red', { fg: 1 }], [' .', {}]]]]],
    ['C0 controls but tab go, and DEL', ['a\u0007b\u0008c\td\u007f'], [['abc\td', null]]],
    ['a carriage return redraws the line', ['10%\r20%\r100% done'], [['100% done', null]]],
    ['a CR at the end keeps the last state', ['progress 50%\r'], [['progress 50%', null]]],
    ['a CR before the line feed is not a redraw', ['done\r\n'], [['done\n', null]]],
    ['a redraw keeps the style that is in force', [`${E}[32m 10%\r 20%`], [[' 20%', [[' 20%', { fg: 2 }]]]]],
    ['a redraw with colours drops the old state\'s spans', [`${E}[31mold${E}[0m\r${E}[32mnew`], [['new', [['new', { fg: 2 }]]]]],
    ['a line feed in a line stays; a redraw starts after it', ['one\ntwo\rTWO'], [['one\nTWO', null]]],
  ];
  for (const [name, lines, expected] of cases) {
    test(name, () => assert.deepEqual(readAll(lines), expected));
  }

  test('colours read well on the dark console: dark ones are lifted, light ones kept', () => {
    assert.deepEqual(readableOnDark([255, 255, 0]), [255, 255, 0]);
    const [r, g, b] = readableOnDark([0, 0, 0]);
    assert.ok(r > 100 && r === g && g === b, `black becomes a grey (${r})`);
    assert.ok(readableOnDark([0, 0, 255])[0] > 0, 'pure blue is lifted');
    assert.deepEqual(paletteRgb(16), [0, 0, 0]);
    assert.deepEqual(paletteRgb(231), [255, 255, 255]);
    assert.deepEqual(paletteRgb(196), [255, 0, 0]);
    assert.deepEqual(paletteRgb(232), [8, 8, 8]);
    assert.deepEqual(paletteRgb(255), [238, 238, 238]);
  });
});
