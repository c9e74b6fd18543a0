#!/usr/bin/env bash
# Reads the logs of the walkthrough with every diagnostic output kept (walkthrough_with_logs.sh, run
# before this as the test fixture walkthrough_logs) and fails when a PIN, activation code, auth
# code, OTP, shared secret or store key of the run appears in one of them.
#   secrets_in_logs_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1
work=$2
[[ -f $work/secrets.json ]] ||
  { echo "FAILED: $work/secrets.json is missing; did the walkthrough run?"; exit 1; }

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
