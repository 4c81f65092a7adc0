#!/usr/bin/env bash
# A three-slide presentation written through the C interface alone must open in LibreOffice:
# converted to PDF (page 1 drawn to a PNG for people to look at) and to ODP, whose slide count,
# fills, transitions, texts and notes must read back as expected.
#   libreoffice_check.sh <tamarind_c_demo> <odp_summary> <data folder> <output folder>
set -euo pipefail
demo=$1 summary=$2 data=$3 out=$4

rm -rf "$out"
mkdir -p "$out"
"$demo" "$out/demo.pptx" "$data/background.png" "$data/picture.png"
unzip -l "$out/demo.pptx"

soffice=$(command -v soffice || command -v libreoffice || true)
if [ -z "$soffice" ] || ! command -v pdftoppm >/dev/null 2>&1; then
  echo "LibreOffice or pdftoppm is missing (install libreoffice-impress and poppler-utils: scripts/setup);" \
       "the written presentation was NOT checked in LibreOffice." >&2
  if [ "${CI:-}" = "true" ]; then exit 1; fi
  exit 77
fi

# A private profile keeps this run apart from any other LibreOffice; the time-out bounds a hang.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
convert() {
  timeout -k 10 120 "$soffice" "-env:UserInstallation=file://$profile" --headless --norestore --nologo \
    --convert-to "$1" --outdir "$out" "$out/demo.pptx"
}
convert pdf
convert odp

pages=$(pdfinfo "$out/demo.pdf" | awk '/^Pages:/ {print $2}')
if [ "$pages" != "3" ]; then
  echo "expected 3 pages in the PDF, found ${pages:-none}" >&2
  exit 1
fi
pdftoppm -r 96 -png -f 1 -l 1 "$out/demo.pdf" "$out/page"
echo "page 1 drawn to $(ls "$out"/page*.png)"

"$summary" "$out/demo.odp" >"$out/readback.txt"
diff -u "$data/c_demo_expected.txt" "$out/readback.txt"
echo "LibreOffice read back the slides, texts and notes as written"
