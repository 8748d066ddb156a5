#!/usr/bin/env bash
# The page's lint: the React hooks rules over ui/src and ui/tests.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npm run lint --silent
