#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick when everything is present: apt-get runs only for missing packages.
set -euo pipefail

packages=(
  # tool chain and test frameworks
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  # a compiler cache, kept between runs of the test command
  ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # image decoders
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev
  # scaling pictures to the paper width
  libpixman-1-dev
  # the dialog program and its Chinese captions
  qt6-base-dev fonts-wqy-microhei xvfb
  # the Python package and its tests
  python3 python3-pytest python3-pil
  # test fixtures made by a tool nobody here wrote
  imagemagick
  # pelcor-printer-app: PAPPL, and ipptool for its tests
  libpappl-dev cups-ipp-utils
  # its administrators' password hashes (crypt), and for its security tests:
  # systemd's unit checks, network namespaces, setpriv, a web client
  libcrypt-dev systemd iproute2 util-linux curl
  # ...and a real CUPS queue in front of it in its tests: cupsd, its
  # clients (lpadmin, lp, lpstat) and the filters that turn PDF, text and
  # pictures into raster
  cups cups-client cups-filters ghostscript poppler-utils
  # reading the text of a printed page back in the printer app's tests
  tesseract-ocr tesseract-ocr-eng
  # the virtual printer: glyphs, bar codes and 2D codes, its fonts, and the
  # scanner its tests read the rendered codes back with
  libfreetype-dev libfontconfig-dev libzint-dev fonts-dejavu-core zbar-tools
  # a real browser for the printer app's web interface tests
  chromium
  # PDF documents drawn as pages of dots (pelcor/pdf): poppler's C++ API
  libpoppler-cpp-dev
  # the Unicode data the cell width table of pelcor/layout is made from
  unicode-data
  # the library's text: a character no table of the printer holds is drawn
  # with FreeType in a font fontconfig finds (DejaVu for Latin and symbols,
  # WenQuanYi for Chinese)
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
