// Writes the corpus: receipts made by independent open-source ESC/POS
// encoders, each one receipt per file in fixtures/, and expectations.tsv
// with what a reader of the printed page must find on it (text lines as
// sent, and every code as zbarimg reports it). Run through regenerate.sh,
// which installs the pinned encoder versions into a scratch folder and
// points NODE_PATH there; nothing here is needed to build or test.
import { createRequire } from 'node:module';
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';

const require = createRequire(path.join(process.env.CORPUS_NODE_MODULES, 'x.js'));
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const { ThermalPrinter, PrinterTypes, CharacterSet } = require('node-thermal-printer');
const receiptline = require('receiptline');
const { PNG } = require('pngjs');
const escposCore = require('@node-escpos/core');

const here = path.dirname(new URL(import.meta.url).pathname);
const fixtureDir = path.join(here, 'fixtures');
mkdirSync(fixtureDir, { recursive: true });
const expectations = [];

// texts: lines that must be printed and read back from the page; codes: as
// zbarimg reports them; decodedOnly: lines in scripts tesseract's English
// model cannot read, checked on the characters printed only.
// cuts: how many cuts the receipt asked the encoder for.
function save(name, bytes, texts, codes, decodedOnly = [], cuts = 1) {
  const data = Buffer.from(bytes);
  if (data.length > 100 * 1024) throw new Error(`${name} is ${data.length} bytes`);
  writeFileSync(path.join(fixtureDir, `${name}.bin`), data);
  for (const line of texts) expectations.push([name, 'text', line]);
  for (const code of codes) expectations.push([name, 'code', code]);
  for (const line of decodedOnly) expectations.push([name, 'decoded', line]);
  expectations.push([name, 'cuts', String(cuts)]);
}

// ---- pictures drawn here, as 0/1 matrices (1 = ink) ----

// A frame with a checkerboard inside: every dot column and row matters.
function logoMatrix(width, height) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = [];
    for (let x = 0; x < width; x++) {
      const frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      row.push(frame || ((x >> 3) + (y >> 3)) % 2 === 0 ? 1 : 0);
    }
    rows.push(row);
  }
  return rows;
}

// A QR symbol as a picture, `cell` dots per module and a 4-module quiet zone.
function qrMatrix(data, cell) {
  const modules = receiptline.qrcode.generate({ data, level: 'm', type: 'qrcode', cell: 1, quietZone: false });
  const size = (modules.length + 8) * cell;
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = [];
    for (let x = 0; x < size; x++) {
      const my = Math.floor(y / cell) - 4;
      const mx = Math.floor(x / cell) - 4;
      row.push(my >= 0 && mx >= 0 && my < modules.length && mx < modules.length ? modules[my][mx] : 0);
    }
    rows.push(row);
  }
  return rows;
}

// Pads a matrix with paper to a width and height that are multiples of `step`.
function padded(matrix, step) {
  const h = Math.ceil(matrix.length / step) * step;
  const w = Math.ceil(matrix[0].length / step) * step;
  return Array.from({ length: h }, (_, y) => Array.from({ length: w }, (_, x) => (matrix[y] && matrix[y][x]) || 0));
}

function rgba(matrix) {
  const height = matrix.length;
  const width = matrix[0].length;
  const data = new Uint8ClampedArray(width * height * 4);
  matrix.forEach((row, y) => row.forEach((ink, x) => {
    const v = ink ? 0 : 255;
    data.set([v, v, v, 255], (y * width + x) * 4);
  }));
  return { data, width, height };
}

function png(matrix) {
  const { data, width, height } = rgba(matrix);
  const picture = new PNG({ width, height });
  picture.data = Buffer.from(data);
  return PNG.sync.write(picture);
}

// ---- @point-of-sale/receipt-printer-encoder ----

function pointOfSale() {
  const encoder = () => new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 48 });

  save('pos_styles', encoder().initialize()
    .line('Plain text line')
    .bold(true).line('Bold text line').bold(false)
    .underline(true).line('Underlined line').underline(false)
    .invert(true).line('Inverted line').invert(false)
    .size(2, 2).line('Double size').size(1, 1)
    .width(2).line('Wide line').width(1)
    .height(2).line('Tall line').height(1)
    .align('center').line('Centred line')
    .align('right').line('Right line')
    .align('left')
    .rule()
    .line('After the rule')
    .cut()
    .encode(),
  ['Plain text line', 'Bold text line', 'Underlined line', 'Inverted line', 'Double size', 'Wide line',
    'Tall line', 'Centred line', 'Right line', 'After the rule'], []);

  save('pos_codepages', encoder().initialize()
    .codepage('cp437').line('Cafe Ñandú año über')
    .codepage('cp858').line('Preis € 12,50 für Müller')
    .codepage('windows1252').line('Crème brûlée € 4,20')
    .codepage('cp850').line('Smørrebrød på Øresund')
    .cut()
    .encode(),
  ['Cafe Ñandú año über', 'Preis € 12,50 für Müller', 'Crème brûlée € 4,20', 'Smørrebrød på Øresund'], []);

  save('pos_codes', encoder().initialize()
    .line('EAN-13')
    .barcode('4006381333931', 'ean13', 80)
    .line('CODE128')
    .barcode('POS-128-ok', 'code128', 80)
    .line('CODE39')
    .barcode('CODE39 OK', 'code39', 80)
    .line('QR native')
    .qrcode('https://example.com/pos?id=42', 2, 6, 'm')
    .cut()
    .encode(),
  ['EAN-13', 'CODE128', 'CODE39', 'QR native'],
  ['EAN-13:4006381333931', 'CODE-128:POS-128-ok', 'CODE-39:CODE39 OK', 'QR-Code:https://example.com/pos?id=42']);

  const logo = logoMatrix(192, 48);
  const qr = padded(qrMatrix('pos picture column', 4), 24);
  const qr2 = padded(qrMatrix('pos picture raster', 4), 8);
  save('pos_pictures', encoder().initialize()
    .line('Column picture')
    .image(rgba(logo), { width: logo[0].length, height: logo.length, mode: 'column' })
    .image(rgba(qr), { width: qr[0].length, height: qr.length, mode: 'column' })
    .line('Raster picture')
    .image(rgba(logo), { width: logo[0].length, height: logo.length, mode: 'raster' })
    .image(rgba(qr2), { width: qr2[0].length, height: qr2.length, mode: 'raster' })
    .line('End of pictures')
    .cut()
    .encode(),
  ['Column picture', 'Raster picture', 'End of pictures'],
  ['QR-Code:pos picture column', 'QR-Code:pos picture raster']);
}

// ---- node-thermal-printer ----

function thermal(characterSet) {
  return new ThermalPrinter({ type: PrinterTypes.EPSON, width: 48, characterSet });
}

async function nodeThermalPrinter() {
  let p = thermal(CharacterSet.PC437_USA);
  p.println('Plain text line');
  p.bold(true); p.println('Bold text line'); p.bold(false);
  p.underline(true); p.println('Underlined line'); p.underline(false);
  p.invert(true); p.println('Inverted line'); p.invert(false);
  p.setTextDoubleHeight(); p.println('Tall line'); p.setTextNormal();
  p.setTextDoubleWidth(); p.println('Wide line'); p.setTextNormal();
  p.setTextQuadArea(); p.println('Quad line'); p.setTextNormal();
  p.alignCenter(); p.println('Centred line');
  p.alignRight(); p.println('Right line');
  p.alignLeft();
  p.drawLine();
  p.leftRight('Left side', 'Right side');
  p.cut();
  save('ntp_styles', p.getBuffer(),
    ['Plain text line', 'Bold text line', 'Underlined line', 'Inverted line', 'Tall line', 'Wide line',
      'Quad line', 'Centred line', 'Right line', 'Left side', 'Right side'], []);

  p = thermal(CharacterSet.PC858_EURO);
  p.println('Preis € 12,50 für Müller');
  p.setCharacterSet(CharacterSet.WPC1252);
  p.println('Crème brûlée € 4,20');
  p.setCharacterSet(CharacterSet.PC850_MULTILINGUAL);
  p.println('Smørrebrød på Øresund');
  p.setCharacterSet(CharacterSet.PC437_USA);
  p.println('Cafe Ñandú año über');
  p.cut();
  save('ntp_codepages', p.getBuffer(),
    ['Preis € 12,50 für Müller', 'Crème brûlée € 4,20', 'Smørrebrød på Øresund', 'Cafe Ñandú año über'], []);

  p = thermal(CharacterSet.PC437_USA);
  p.println('EAN-13');
  p.printBarcode('4006381333931', 67, { hriPos: 0, width: 3, height: 80 });
  p.newLine();
  p.println('CODE128');
  p.code128('NTP-128-ok', { width: 3, height: 80 });
  p.newLine();
  p.println('CODE39');
  p.printBarcode('NTP39', 69, { hriPos: 0, width: 3, height: 80 });
  p.newLine();
  p.println('QR native');
  p.printQR('https://example.com/ntp?id=7', { cellSize: 6, correction: 'M', model: 2 });
  p.newLine();
  p.cut();
  save('ntp_codes', p.getBuffer(), ['EAN-13', 'CODE128', 'CODE39', 'QR native'],
    ['EAN-13:4006381333931', 'CODE-128:NTP-128-ok', 'CODE-39:NTP39', 'QR-Code:https://example.com/ntp?id=7']);

  p = thermal(CharacterSet.PC437_USA);
  p.println('Raster picture');
  await p.printImageBuffer(png(logoMatrix(200, 40)));
  p.newLine();
  await p.printImageBuffer(png(qrMatrix('ntp picture raster', 4)));
  p.newLine();
  p.println('End of pictures');
  p.cut();
  save('ntp_pictures', p.getBuffer(), ['Raster picture', 'End of pictures'], ['QR-Code:ntp picture raster']);
}

// ---- receiptline ----

function receiptlineCommands(doc, command, encoding) {
  return Buffer.from(receiptline.transform(doc, { cpl: 48, encoding, command, cutting: true, gradient: false }), 'binary');
}

function receiptlineDocs() {
  // Every document ends with "=" (a cut) and receiptline cuts again at its end.
  const saveTwoCuts = (name, bytes, texts, codes, decodedOnly = []) => save(name, bytes, texts, codes, decodedOnly, 2);
  const logo = png(logoMatrix(160, 40)).toString("base64");
  const styles = [
    'Plain text line',
    '"Bold text line"',
    '_Underlined line_',
    '`Inverted line`',
    '^Wide line',
    '^^Tall line',
    '^^^Double size',
    '|Left line',
    'Right line|',
    '---',
    'Item one | Price 1.25',
    '-',
    'After the rule',
    '=',
  ].join('\n');
  const styleLines = ['Plain text line', 'Bold text line', 'Underlined line', 'Inverted line', 'Wide line', 'Tall line',
    'Double size', 'Left line', 'Right line', 'Item one', 'Price 1.25', 'After the rule'];
  saveTwoCuts('rl_styles', receiptlineCommands(styles, 'escpos', 'cp437'), styleLines, []);

  const accents = ['Preis € 12,50 für Müller', 'Crème brûlée € 4,20', 'Smørrebrød på Øresund'];
  saveTwoCuts('rl_cp858', receiptlineCommands(`${accents.join('\n')}\n=`, 'escpos', 'cp858'), accents, []);
  saveTwoCuts('rl_cp1252', receiptlineCommands(`${accents.join('\n')}\n=`, 'escpos', 'cp1252'), accents, []);
  // One code page per character as needed, switched with ESC t inside a line.
  const latin = ['Cafe Ñandú año über', 'Preis € 12,50 Łódź'];
  const cyrillic = ['Москва Київ'];
  saveTwoCuts('rl_multilingual', receiptlineCommands(`${[...latin, ...cyrillic].join('\n')}\n-\n=`, 'escpos', 'multilingual'),
    latin, [], cyrillic);

  const codes = [
    'EAN-13',
    '{code:4006381333931; option:ean,hri}',
    'CODE128',
    '{code:RL-128-ok; option:code128,2,72,hri}',
    'CODE39',
    '{code:RL39; option:code39,2,72,hri}',
    'QR picture',
    '{code:https://example.com/rl?id=9; option:qrcode,4,m}',
    'Logo',
    `{image:${logo}}`,
    'End of codes',
    '=',
  ].join('\n');
  const codeLines = ['EAN-13', 'CODE128', 'CODE39', 'QR picture', 'Logo', 'End of codes'];
  const codeValues = ['EAN-13:4006381333931', 'CODE-128:RL-128-ok', 'CODE-39:RL39', 'QR-Code:https://example.com/rl?id=9'];
  // GS 8 L / GS ( L graphics for pictures and QR codes.
  saveTwoCuts('rl_codes_graphics', receiptlineCommands(codes, 'escpos', 'cp437'), codeLines, codeValues);
  // GS v 0 for pictures, and bar codes and QR codes drawn as pictures.
  saveTwoCuts('rl_codes_raster', receiptlineCommands(codes, 'generic', 'cp437'), codeLines, codeValues);
}

// ---- @node-escpos/core ----

class CaptureAdapter {
  constructor() { this.bytes = []; }
  open(callback) { if (callback) callback(); return this; }
  write(data, callback) { this.bytes.push(Buffer.from(data)); if (callback) callback(); return this; }
  close(callback) { if (callback) callback(); return this; }
}

async function nodeEscpos() {
  const adapter = new CaptureAdapter();
  const printer = new escposCore.Printer(adapter, { encoding: 'cp437', width: 48 });
  const image = matrix => {
    const { data, width, height } = rgba(matrix);
    return new escposCore.Image({ data, shape: [width, height, 4] });
  };
  const qr = qrMatrix('escpos picture', 3);
  printer.hardware('init');
  for (const density of ['s8', 'd8', 's24', 'd24']) {
    printer.align('lt').text(`Bit image ${density}`);
    await printer.image(image(logoMatrix(96, 24)), density);
  }
  printer.text('QR bit image d24');
  await printer.image(image(qr), 'd24');
  printer.text('QR raster');
  printer.raster(image(qr), 'normal');
  printer.text('Raster twice as wide');
  printer.raster(image(logoMatrix(64, 24)), 'dw');
  // size() rather than style(): style() always sends ESC 4 (italic) too,
  // which Epson's command set does not have.
  printer.align('ct').size(2, 2).text('Big end');
  printer.size(1, 1).cut();
  await printer.flush();
  save('nep_pictures', Buffer.concat(adapter.bytes),
    ['Bit image s8', 'Bit image d8', 'Bit image s24', 'Bit image d24', 'QR bit image d24', 'QR raster',
      'Raster twice as wide', 'Big end'],
    ['QR-Code:escpos picture', 'QR-Code:escpos picture']);
}

pointOfSale();
await nodeThermalPrinter();
receiptlineDocs();
await nodeEscpos();

const header = '# fixture\tkind\tvalue  (written by generate.mjs: text = a line sent, code = what zbarimg reports,\n# decoded = a line sent in a script that is checked on the characters printed only)\n';
writeFileSync(path.join(here, 'expectations.tsv'), header + expectations.map(e => e.join('\t')).join('\n') + '\n');
