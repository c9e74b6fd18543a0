#!/usr/bin/env bash
# The walkthrough (enrolment, PIN setup, login, one OTP, reactivation) with every diagnostic output
# kept: the program's standard output and error (its developer log on Linux, with every quelmor
# category down to debug switched on), the help desk's diagnostic log file (switched on with
# QUELMOR_DIAGNOSTIC_LOG=1) and the bank's, and the secret values the run used or made. One run
# serves both the walkthrough's own checks and secrets_in_logs_test.sh, which reads what it left.
#   walkthrough_with_logs.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

QT_LOGGING_RULES="quelmor.*.debug=true" QUELMOR_DIAGNOSTIC_LOG=1 \
  exec bash "$source_dir/scripts/test/journey/linux.sh" --build-dir "$build_dir" \
  --log-dir "$work/logs" --secrets-file "$work/secrets.json" "$work/screens"
