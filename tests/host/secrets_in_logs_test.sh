#!/usr/bin/env bash
# Runs the walkthrough (enrolment, PIN setup, login, one OTP, reactivation) with every
# diagnostic output kept: the program's standard output and error (its developer log on Linux,
# with every quelmor category down to debug switched on), the help desk's diagnostic log file
# (switched on with QUELMOR_DIAGNOSTIC_LOG=1) and the bank's. Fails when a PIN,
# activation code, auth code, OTP, shared secret or store key of the run appears in any of them.
#   secrets_in_logs_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

QT_LOGGING_RULES="quelmor.*.debug=true" QUELMOR_DIAGNOSTIC_LOG=1 \
  bash "$source_dir/scripts/test/journey/linux.sh" --build-dir "$build_dir" --log-dir "$work/logs" \
  --secrets-file "$work/secrets.json" "$work/screens"
status=$?
[[ $status -eq 0 ]] || exit "$status"   # 77: skipped for a missing tool

# The logs must hold what they are expected to hold, or the search below proves nothing.
expect() {
  grep -q "$2" "$work/logs/$1" || { echo "FAILED: $1 lacks \"$2\"; was it captured?"; exit 1; }
}
expect quelmor.stderr "quelmor.startup"
# The diagnostic log holds the same lines, time-stamped, after the version.
expect quelmor.log "diagnostic log started"
expect quelmor.log "quelmor.startup info: "
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12}Z quelmor [0-9]+\.[0-9]+\.[0-9]+ diagnostic log started' \
  "$work/logs/quelmor.log" || { echo "FAILED: quelmor.log does not begin with a time stamp and the version"; exit 1; }
expect bank.stderr "POST /api/ManageToken/Login"
expect bank.stderr "POST /api/ManageTokenOTP/GenerateOtp"
expect bank.stderr "POST /api/ManageToken/Reactivate"

ls -l "$work/logs"
/usr/bin/python3 "$source_dir/tests/host/find_secrets_in_logs.py" "$work/secrets.json" "$work"/logs/*
status=$?
rm -f "$work/secrets.json"
exit "$status"
