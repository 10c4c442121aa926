#!/usr/bin/env bash
# The README's main job: sample tables made here, the programs run on them.
set -euo pipefail
build=${1:-build}
echo "(the demo grows as the programs arrive)"
