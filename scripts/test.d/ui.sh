#!/usr/bin/env bash
# The front end's tests: Vitest with Testing Library on jsdom, against a fake bridge.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npm test
