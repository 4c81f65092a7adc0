#!/usr/bin/env bash
# Asks Ninja, without building anything, whether building the studio's target alone (as scripts/run
# does) builds every library the studio opens at run time. A library only the full build makes
# leaves a studio whose export fails with "Unable to locate" on the first try.
#   studio_builds_what_it_opens.sh <ninja> <build folder> <studio target> <library file>...
set -euo pipefail
ninja=$1 build=$2 target=$3
shift 3

# Every file the target is built from, however indirectly (order-only dependencies included),
# named as build.ninja names them: relative to the build folder when they lie inside it.
inputs=$("$ninja" -C "$build" -t inputs "$target")
missing=0
for library in "$@"; do
  relative=${library#"$build"/}
  if ! grep -qxF -e "$relative" -e "$library" <<<"$inputs"; then
    echo "building '$target' does not build $library, which the studio opens at run time" >&2
    missing=1
  fi
done
if [ "$missing" = 0 ]; then
  echo "building '$target' builds $*"
fi
exit "$missing"
