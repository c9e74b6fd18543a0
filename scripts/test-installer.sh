#!/usr/bin/env bash
# The NSIS installer under Wine: install, upgrade while the old program runs, uninstall
# (windows/installer/test-installer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash windows/installer/test-installer.sh build/installer-test
