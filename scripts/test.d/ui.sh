#!/usr/bin/env bash
# The front end's tests: Vitest with Testing Library on jsdom, against the real
# bridge script (src/api/bridge-script.js) and a scripted native side.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npm test
