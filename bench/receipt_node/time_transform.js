// Times receiptline's transform of one receipt to ESC/POS (48 characters a
// line), as bench_receipt_print times the library: receipts per second on
// one core, after a warm-up so that the JIT has compiled the hot paths.
// Usage: node time_transform.js MARKUP_FILE [SECONDS]
'use strict';
const fs = require('fs');
const receiptline = require('receiptline');

const markup = fs.readFileSync(process.argv[2], 'utf8');
const seconds = Number(process.argv[3] || 2);
const printer = { command: 'escpos', cpl: 48 };

function runFor(ms) {
  let count = 0;
  let bytes = 0;
  const start = process.hrtime.bigint();
  const limit = start + BigInt(Math.round(ms * 1e6));
  let now = start;
  while (now < limit) {
    bytes = receiptline.transform(markup, printer).length;
    count++;
    now = process.hrtime.bigint();
  }
  return { count, bytes, elapsed: Number(now - start) / 1e9 };
}

runFor(500);  // warm-up
const timed = runFor(seconds * 1000);
console.log(`receiptline ${require('receiptline/package.json').version}: ` +
            `${Math.round(timed.count / timed.elapsed)} receipts/s (${timed.count} in ${timed.elapsed.toFixed(2)} s, ` +
            `${timed.bytes} characters of commands each)`);
