#!/usr/bin/env bash
# Regenerates the corpus fixtures from the encoder versions pinned below:
# installs them with npm into a scratch folder (never into this tree), runs
# generate.mjs, and leaves the folder behind only when KEEP_SCRATCH=1.
# Needs node (20 or later) and npm; the tests read only the committed output.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$(mktemp -d /tmp/pelcor-corpus-npm.XXXXXX)"
[[ "${KEEP_SCRATCH:-0}" == 1 ]] || trap 'rm -rf "$scratch"' EXIT

# Each line: an encoder (or a helper the generator draws pictures with) and
# its exact version. VERSIONS.md says which author each encoder comes from.
packages=(
  @point-of-sale/receipt-printer-encoder@4.0.1
  node-thermal-printer@4.6.1
  receiptline@4.0.4
  @node-escpos/core@0.6.0
  pngjs@7.0.0
)

(cd "$scratch" && npm init -y > /dev/null &&
  npm install --save-exact --no-audit --no-fund --loglevel=error "${packages[@]}")

rm -f "$here"/fixtures/*.bin
CORPUS_NODE_MODULES="$scratch/node_modules" node "$here/generate.mjs"
(cd "$scratch" && npm ls --depth=0) | tail -n +2 > "$here/installed.txt"
echo "fixtures written to $here/fixtures"
