#!/usr/bin/env bash
# The bash completion offers sub-commands, each one's own options, and the
# values of options that take a fixed set; the encodings come from the
# command itself (the pelcor in the folder given second).
#   completion_test.sh COMPLETION_FILE PELCOR_FOLDER
set -u
source "$1"
PATH=$2:$PATH
failures=0

# complete_words WORD... : the candidates for the last word.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _pelcor
  echo "${COMPREPLY[*]}"
}

# In order of name: bash shows the candidates sorted whatever their order.
sorted() { tr ' ' '\n' <<< "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }

expect() {
  local got
  got=$(sorted "$(complete_words "${@:2}")")
  if [[ $got != "$(sorted "$1")" ]]; then
    echo "completing '${*:2}': expected '$1', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

expect "print probe" pelcor pr
expect "status send" pelcor s
expect "--json" pelcor status --j
expect "--file" pelcor send --fi
expect "--fit" pelcor print --fi
expect "--receipt" pelcor print --rec
expect "floyd-steinberg" pelcor print --dither f
expect "384" pelcor print --width 3
expect "cp850 cp851 cp852 cp855 cp857 cp858" pelcor print --encoding cp85
expect "katakana kz1048" pelcor print --encoding k
expect "iso8859-15 iso8859-2 iso8859-7" pelcor print --encoding iso
expect "" pelcor print --feed ""
expect "EAN13: EAN8:" pelcor print --barcode EAN
expect "above" pelcor print --code-text a
expect "--qr --qr-level" pelcor print --qr
expect "--row --row-size" pelcor print --row
expect "l,r,r" pelcor print --align l,r,
expect "" pelcor print --columns ""
expect "--confirm" pelcor print --conf
expect "--confirm" pelcor send --c
expect "--watch" pelcor status --w
expect "--interval" pelcor status --watch --i
expect "200" pelcor status --interval 2

exit $((failures != 0))
