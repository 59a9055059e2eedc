#!/usr/bin/env bash
# scripts/test.sh: installs what is missing, builds both targets and runs every test under Wine.
# Where the machine runs 32-bit code (a probe decides, see scripts/runs32.sh) every test program
# runs on the i686 build, the product, and then on the x86_64 build, so that a fault of pointer
# size shows in either; elsewhere the x86_64 build alone is tested. The last line names the
# builds tested; the exit status is non-zero when either run fails.
# Extra arguments go to both ctest runs (for example -R Scan).
source "$(dirname "$0")/common.sh"
if runs_32bit_code; then
  builds=(i686 x86_64)
else
  builds=(x86_64)
  echo "This machine does not run 32-bit code: the i686 product is built but not run; testing the x86_64 build alone."
fi
"$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start "$build"
wine_volumes_start "$build"

summary=()
failed=0
for target in "${builds[@]}"; do
  label=$target
  [ "$target" = i686 ] && label="i686 (the product)"
  echo "=== Tests of the $label build"
  # Each build's tests start from empty volumes, as they would in a run of their own.
  find "$TOVRA_VOLUME_DIR" "$TOVRA_SMALL_VOLUME_DIR" "$TOVRA_EMPTY_VOLUME_DIR" -mindepth 1 -delete ||
    echo "test.sh: the test volumes could not be emptied" >&2
  if (cd "$build/$target" && ctest --output-on-failure --timeout 600 "$@"); then
    summary+=("$label passed")
  else
    summary+=("$label FAILED")
    failed=1
  fi
done
if [ ${#builds[@]} -eq 1 ]; then
  echo "Build tested: ${summary[0]} (the product's build could not run here)."
else
  echo "Builds tested: ${summary[0]}; ${summary[1]}."
fi
exit $failed
