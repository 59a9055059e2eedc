# scripts/common.sh: sourced first by the scripts that build, test, run or measure Tovra. Stops
# at the first error; sets top (the checkout) and build (TOVRA_BUILD, default build/, exported
# for the scripts started from here); installs what is missing; provides the probe for 32-bit
# code (scripts/runs32.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TOVRA_BUILD:-$top/build}
export TOVRA_BUILD=$build
source "$top/scripts/runs32.sh"
"$top/scripts/install-deps.sh"
