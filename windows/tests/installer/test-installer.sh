#!/usr/bin/env bash
# The installer under Wine, on program folders of a stand-in quelmor.exe (tests/version_program.c)
# built for two versions: a silent install with /S (files, Start-menu shortcut, uninstall entry
# with version and publisher; nothing started), the signature osslsigncode applied, an upgrade
# with "/SILENT /NORESTART" while the old program runs (the installer starts the new version as
# its last step; the next start runs it too), a reinstall that removes the renamed leftovers, and
# a silent uninstall; the enrolment in Documents and the key file's folder are never touched.
# For deployment tools: /S /D=C:\Custom /LOG=FILE, then the in-app update to the next version goes
# to that folder (one copy, the uninstall entry pointing there), "uninstall.exe /S _?=FOLDER"
# returns when it is done with exit code 0 (2 when nothing is installed there), and a run in an
# account without a user profile of its own (simulated: the profile's local application data
# moved below the Windows folder, as SYSTEM's is) is refused with exit code 3 and a log line.
# Also: each installer's version resource (version, product, publisher) and the program's icon
# are in the built file, and a silent run (/S, /SILENT) maps no window at all on the Xvfb display
# the installers run on (while a run without them is seen showing its window).
# Usage: test-installer.sh WORK_DIR   (a Wine prefix of its own is made inside it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
export WINEDEBUG=-all WINEPREFIX="$work/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
fail() { echo "FAIL: $*" >&2; exit 1; }
waitFor() {  # SECONDS COMMAND...: until COMMAND succeeds
  local limit=$1; shift
  for ((i = 0; i < limit * 10; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A display of its own for every Wine run here, so a window the installer maps is seen.
pids=()
stopAll() {
  local status=$? i
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  exit "$status"
}
trap stopAll EXIT
mkdir -p "$work/logs"
source "$here/../../../scripts/test/journey/lib.sh"
start_display "$work" "$work/logs" test-installer.sh
rm -f "$work/displayfd"
rootWindow=$(($(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')))
# The windows that are mapped and viewable, the root window left out.
mappedWindows() { xdotool search --onlyvisible --name '' 2>/dev/null | grep -vx "$rootWindow"; }
windowShown() { [[ -n $(mappedWindows) ]]; }
windowNames() { local w; for w in $(mappedWindows); do xdotool getwindowname "$w" 2>/dev/null; done | paste -sd '|'; }
# silently WHAT COMMAND...: runs COMMAND (a silent installer or uninstaller) to its end, looking
# for mapped windows all the while; fails when one appears.
silently() {
  local what=$1; shift
  "$@" &
  local run=$!
  while kill -0 "$run" 2>/dev/null; do
    windowShown && { kill "$run"; fail "$what mapped a window ($(windowNames)): not silent"; }
    sleep 0.05
  done
  wait "$run" || fail "$what failed"
}
# exitsWith CODE WHAT COMMAND...: as silently, but COMMAND must end with exit code CODE.
exitsWith() {
  local code=$1 what=$2 status=0; shift 2
  "$@" &
  local run=$!
  while kill -0 "$run" 2>/dev/null; do
    windowShown && { kill "$run"; fail "$what mapped a window ($(windowNames)): not silent"; }
    sleep 0.05
  done
  wait "$run" || status=$?
  [[ $status == "$code" ]] || fail "$what exited with $status, not $code"
}
# windowlessUntil SECONDS WHAT COMMAND...: until COMMAND succeeds, failing when a window is mapped
# meanwhile (the uninstaller runs on as a copy of itself after the started one has ended).
windowlessUntil() {
  local limit=$1 what=$2; shift 2
  for ((i = 0; i < limit * 20; i++)); do
    windowShown && fail "$what mapped a window ($(windowNames)): not silent"
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Two program folders and their installers, the newer one signed.
for version in 1.1.0 1.1.1; do
  program="$work/program-$version"
  rm -rf "$program"
  mkdir -p "$program/platforms"
  x86_64-w64-mingw32-gcc -Os -s -nostdlib -mwindows -e programMain -DVERSION="\"$version\"" \
    -o "$program/quelmor.exe" "$here/version_program.c" -lkernel32
  cp "$program/quelmor.exe" "$program/platforms/qwindows.dll"  # a file in a subfolder
  echo "$version" > "$program/data.txt"
done
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/sign.key" -out "$work/sign.pem" \
  -subj "/CN=Norvane" -days 30 -addext "extendedKeyUsage=codeSigning" 2>/dev/null
bash "$here/../../installer/build-installer.sh" "$work/program-1.1.0" "$work/out" 1.1.0 Norvane >/dev/null
bash "$here/../../installer/build-installer.sh" "$work/program-1.1.1" "$work/out" 1.1.1 Norvane \
  "$work/sign.pem" "$work/sign.key" >/dev/null
osslsigncode verify -CAfile "$work/sign.pem" -in "$work/out/quelmor-setup-1.1.1.exe" >/dev/null ||
  fail "the signed installer does not verify"

# Each installer's version resource names its version, the product and the publisher, and the
# program's icon is among its icons, byte for byte.
for version in 1.1.0 1.1.1; do
  facts=$(python3 "$here/pe_resources.py" "$work/out/quelmor-setup-$version.exe" \
            --ico "$here/../../host/resources/quelmor.ico") || fail "cannot read quelmor-setup-$version.exe"
  fact() { python3 -c 'import json, sys; print(eval(sys.argv[1], {}, json.load(sys.stdin)))' "$1" <<<"$facts"; }
  [[ $(fact 'strings["ProductVersion"]') == "$version" && $(fact 'version') == "$version.0" ]] ||
    fail "quelmor-setup-$version.exe carries another version: $facts"
  [[ $(fact 'strings["ProductName"]') == quelmor ]] || fail "no product name: $facts"
  [[ $(fact 'strings["CompanyName"]') == Norvane ]] || fail "no publisher: $facts"
  [[ $(fact 'icon_images_found == icon_images > 0') == True ]] ||
    fail "quelmor-setup-$version.exe lacks the program's icon: $facts"
done

"$wine" wineboot -i >/dev/null 2>&1 || true
keep_wine_profile_private
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x Public | head -1)
home="$WINEPREFIX/drive_c/users/$user"
target="$home/AppData/Local/Programs/quelmor"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/quelmor.lnk"
# The customer's enrolment: the box in Documents and the key file's folder.
mkdir -p "$home/Documents" "$home/AppData/Roaming/Norvane/quelmor"
echo box > "$home/Documents/user.box"
echo key > "$home/AppData/Roaming/Norvane/quelmor/protected_store.dat"
enrolment() { cat "$home/Documents/user.box" "$home/AppData/Roaming/Norvane/quelmor/protected_store.dat"; }
regValue() { "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quelmor' /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'; }
# A prefix kept from an earlier run may hold an install (the next one would go to its folder).
"$wine" reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quelmor' /f >/dev/null 2>&1 || true
rm -rf "$target" "$WINEPREFIX/drive_c/Custom"
folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
userFolders() {  # the user's own local application data folder (undoes the SYSTEM case below)
  "$wine" reg add "$folders\User Shell Folders" /v 'Local AppData' /t REG_EXPAND_SZ /d '%USERPROFILE%\AppData\Local' /f >/dev/null
  "$wine" reg add "$folders\Shell Folders" /v 'Local AppData' /d 'C:\users\'"$user"'\AppData\Local' /f >/dev/null
}
userFolders

echo "install 1.1.0 (/S)"
silently "the /S install" "$wine" "$work/out/quelmor-setup-1.1.0.exe" /S
# IT's silent install starts nothing.
sleep 3
[[ ! -e "$target/quelmor.exe.ran.txt" ]] || fail "the /S install started the program"
[[ -f "$target/quelmor.exe" && -f "$target/platforms/qwindows.dll" && -f "$target/uninstall.exe" ]] ||
  fail "the program files are not in $target"
[[ $(cat "$target/data.txt") == 1.1.0 ]] || fail "data.txt is not 1.1.0"
[[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
[[ $(regValue DisplayVersion) == 1.1.0 ]] || fail "the uninstall entry does not say 1.1.0"
[[ $(regValue Publisher) == Norvane ]] || fail "the uninstall entry does not name the publisher"

echo "upgrade to 1.1.1 (/SILENT /NORESTART) while 1.1.0 runs"
rm -f "$target/quelmor.exe.ran.txt" "$target/quelmor.exe.stop"
"$wine" "$target/quelmor.exe" wait &
old=$!
waitFor 60 test -f "$target/quelmor.exe.ran.txt" || fail "the old program did not start"
[[ $(cat "$target/quelmor.exe.ran.txt") == 1.1.0 ]] || fail "the old program is not 1.1.0"
rm -f "$target/quelmor.exe.ran.txt"
silently "the /SILENT upgrade" "$wine" "$work/out/quelmor-setup-1.1.1.exe" /SILENT /NORESTART
kill -0 "$old" 2>/dev/null || fail "the old program stopped during the upgrade"
# Update mode: the installer's last step starts the new version.
waitFor 60 grep -qsx 1.1.1 "$target/quelmor.exe.ran.txt" ||
  fail "the /SILENT upgrade did not start the new version ($(cat "$target/quelmor.exe.ran.txt" 2>/dev/null))"
[[ $(cat "$target/data.txt") == 1.1.1 ]] || fail "data.txt was not replaced"
[[ $(regValue DisplayVersion) == 1.1.1 ]] || fail "the uninstall entry does not say 1.1.1"
# The signed installer wrote an uninstaller signed before it was packed (!uninstfinalize).
osslsigncode verify -CAfile "$work/sign.pem" -in "$target/uninstall.exe" >/dev/null ||
  fail "the uninstaller the signed installer wrote is not signed"
touch "$target/quelmor.exe.stop"
wait "$old"
rm -f "$target/quelmor.exe.ran.txt" "$target/quelmor.exe.stop"
"$wine" "$target/quelmor.exe"
[[ $(cat "$target/quelmor.exe.ran.txt") == 1.1.1 ]] || fail "the next start does not run 1.1.1"
echo "renamed leftovers after the upgrade: $(cd "$target" && find . -name '*.old' | tr '\n' ' ')"
[[ $(enrolment) == $'box\nkey' ]] || fail "the enrolment changed"

echo "reinstall 1.1.1 (/S): no renamed leftovers remain"
touch "$target/quelmor.exe.old" "$target/platforms/qwindows.dll.old"  # as a running old version leaves them
silently "the /S reinstall" "$wine" "$work/out/quelmor-setup-1.1.1.exe" /S
leftovers=$(cd "$target" && find . -name '*.old')
[[ -z $leftovers ]] || fail "the next install left renamed files: $leftovers"

echo "uninstall (/S)"
silently "the /S uninstall" "$wine" "$target/uninstall.exe" /S
windowlessUntil 60 "the /S uninstall" test ! -e "$target/quelmor.exe" ||
  fail "the program files are still there"
[[ ! -e "$shortcut" ]] || fail "the shortcut is still there"
[[ -z $(regValue DisplayVersion) ]] || fail "the uninstall entry is still there"
[[ $(enrolment) == $'box\nkey' ]] || fail "the enrolment changed"

echo "fleet install into C:\\Custom (/S /D=), then the in-app update (/SILENT /NORESTART)"
custom="$WINEPREFIX/drive_c/Custom"
log="$work/fleet-install.log"
winLog="Z:${log//\//\\}"  # the log's path as Windows writes it
rm -rf "$custom" "$log"
exitsWith 0 "the /S /D= install" "$wine" "$work/out/quelmor-setup-1.1.0.exe" /S "/LOG=$winLog" '/D=C:\Custom'
[[ -f "$custom/quelmor.exe" && $(cat "$custom/data.txt") == 1.1.0 ]] || fail "1.1.0 is not in C:\\Custom"
[[ ! -e "$target" ]] || fail "the /D= install also wrote $target"
[[ $(regValue InstallLocation) == 'C:\Custom' ]] || fail "the uninstall entry does not point to C:\\Custom"
grep -q 'installed 1.1.0 into C:\\Custom (exit code 0)' "$log" || fail "the install log lacks its result: $(cat "$log")"
rm -f "$custom/quelmor.exe.ran.txt"
exitsWith 0 "the update" "$wine" "$work/out/quelmor-setup-1.1.1.exe" /SILENT /NORESTART
waitFor 60 grep -qsx 1.1.1 "$custom/quelmor.exe.ran.txt" ||
  fail "the update did not start 1.1.1 from C:\\Custom"
[[ $(cat "$custom/data.txt") == 1.1.1 ]] || fail "the update did not replace the copy in C:\\Custom"
[[ ! -e "$target" ]] || fail "the update installed a second copy in $target"
[[ $(regValue InstallLocation) == 'C:\Custom' && $(regValue DisplayVersion) == 1.1.1 ]] ||
  fail "the uninstall entry does not say 1.1.1 in C:\\Custom"

echo "uninstall in place (uninstall.exe /S _?=C:\\Custom): done when it returns"
exitsWith 0 "the /S _?= uninstall" "$wine" 'C:\Custom\uninstall.exe' /S '_?=C:\Custom'
[[ ! -e "$custom/quelmor.exe" && ! -e "$custom/data.txt" ]] || fail "the _?= uninstall returned before removing the program"
[[ -z $(regValue DisplayVersion) ]] || fail "the _?= uninstall returned before removing its entry"
exitsWith 2 "an uninstall where nothing is installed" "$wine" 'C:\Custom\uninstall.exe' /S '_?=C:\Custom'
rm -rf "$custom"

echo "an account without a user profile (SYSTEM's is below the Windows folder) is refused"
systemLocal='C:\windows\system32\config\systemprofile\AppData\Local'
"$wine" reg add "$folders\User Shell Folders" /v 'Local AppData' /t REG_EXPAND_SZ /d "$systemLocal" /f >/dev/null
"$wine" reg add "$folders\Shell Folders" /v 'Local AppData' /d "$systemLocal" /f >/dev/null
exitsWith 3 "the install as SYSTEM" "$wine" "$work/out/quelmor-setup-1.1.1.exe" /S "/LOG=$winLog"
grep -q '^refused: no user profile .*(exit code 3)' "$log" || fail "the refusal is not in the log: $(cat "$log")"
[[ -z $(find "$WINEPREFIX/drive_c/windows" -iname 'quelmor*') ]] ||
  fail "the refused install wrote below the Windows folder: $(find "$WINEPREFIX/drive_c/windows" -iname 'quelmor*')"
[[ -z $(regValue DisplayVersion) ]] || fail "the refused install wrote an uninstall entry"
userFolders

# The window check does see an installer's window: without a silent flag one is mapped.
"$wine" "$work/out/quelmor-setup-1.1.0.exe" &
shown=$!
waitFor 60 windowShown || fail "an installer run without /S showed no window (the check is blind)"
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
wait "$shown" 2>/dev/null || true
echo "PASS"
