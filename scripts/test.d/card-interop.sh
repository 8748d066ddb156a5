#!/usr/bin/env bash
# Card PNGs written by us, read by community card tools (node, tests/card-interop).
# Here the check must run: a missing node_modules is a failure, not a skip.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-$PWD/build}
VENNIC_REQUIRE_INTEROP=1 "$BUILD/tests/vennic_tests" --gtest_filter='CardInterop.*:CardFixtures.*'
