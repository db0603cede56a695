#!/usr/bin/env bash
# Runs the installer's settings-file fuzzer (group "installer") for longer
# than the test suite does, which runs it briefly and deterministically.
#   scripts/fuzz_settings.sh [seconds, default 600] [extra libFuzzer options...]
# Builds the clang test tree when needed. New inputs go to
# build/fuzz-corpus/fuzz_settings, crashes to build/fuzz-artifacts/fuzz_settings,
# logs to build/fuzz-logs/fuzz_settings; QUARLIN_FUZZ_JOBS=N runs N workers
# (scripts/fuzz_common.sh has the rest).
set -euo pipefail
source "$(dirname "$0")/fuzz_common.sh"
seconds=${1:-600}
shift || true
fuzz_main installer "$seconds" "$@"
