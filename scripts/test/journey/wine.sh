#!/usr/bin/env bash
# Walks a customer's journey through the Windows program under Wine, as a customer's PC runs it:
#   the shipped folder copied alone into a folder with non-ASCII letters, started with nothing
#   else on the DLL path, in a Wine prefix of its own whose user profile (Documents, AppData,
#   the temp folder) also has non-ASCII letters, on an Xvfb display of its own, against the
#   development bank on loopback:
#   landing -> activation (the serial from the clipboard, a code from the bank's portal) -> PIN
#   -> login -> one OTP accepted by the bank's internet-banking check -> minimise and restore
#   (the application pauses: the login screen is back) -> restart -> the login screen shows the
#   same serial number (the DPAPI-protected key file and the box in the profile) -> close.
# Everything is typed and clicked with X input events (xdotool); screens are recognised by
# pixels and by what the bank saw (Wine has no accessibility bus).
#
#   bash scripts/test/journey/wine.sh --folder DIR [--out DIR] [--trust-tool EXE] [--prefix DIR]
#                                [--foreign-pin | --start-only | --faults |
#                                 --update EXE --update-version V]
#                                [--bank-url URL --bank-data DIR]
#                                [--plant-openssl-config MARKER_DLL --openssl-probe EXE]
#
# --folder       the shipped folder (build/windows/quelmor)
# --out          where the screenshots go (default docs/screens/windows)
# --trust-tool   trust_root.exe, which adds the bank's CA to the prefix's trusted roots (the plain
#                client of the PIN setup uses the system store); default beside --folder
# --prefix       the Wine prefix to use (kept); default a new one for this run only
# --start-only   only start the program, see its first screen and close it (the folder test)
# --bank-url, --bank-data   a development bank that is already running (its address and its --data
#                folder) instead of a fresh one of this run's own; scripts/bench.sh enrols the
#                token it measures with its own bank this way
# --foreign-pin  the pinned certificate the program ships is another CA's, while the bank's CA is
#                trusted by the prefix: the activation must be refused (nothing reaches the bank)
# --faults       the fault cells instead (scripts/test/journey/wine_fault_driver.py): the program reaches the
#                bank through tests/support/fault_proxy.py, with its time limits shortened in its
#                .env (2 s idle, 5 s per exchange); a stall and JSON bodies 200,000 and 20,000
#                levels deep (over the size limit; under it but too deep) on Activate and on
#                GenerateOtp must each bring the "Network Error" dialog in time, and the journey
#                must go on through the healthy network after each
# --update       the whole update instead (scripts/test/journey/wine_update_driver.py): the folder and a copy
#                of it with EXE (quelmor.exe of version V) become two installers
#                (windows/installer/build-installer.sh); the older one installs the program, the
#                bank signs and serves the newer one, which the program installs when the bank
#                demands it
# --plant-openssl-config  (the journey only) OpenSSL configurations are planted where the program
#                must never read them: the folder the old SDK archive compiled into libcrypto
#                (/tmp/winsdk/prefix/ssl, read by Windows as \tmp\... on the current drive, so
#                under both C: and Z:), the folder the shipped libcrypto names, and a file named by
#                OPENSSL_CONF for the first start. Each names a copy of MARKER_DLL as a provider,
#                which writes "<dll>.loaded" when it is loaded. First the control: --openssl-probe
#                (openssl_probe.exe), digesting through the shipped libcrypto without starting
#                OpenSSL first, must load the planted DLL (once by OPENSSL_CONF, once from the
#                DLL's own folder); then the whole journey runs (TLS, the store) and no marker may
#                appear.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

absolute() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
folder= out_dir= trust_tool= foreign_pin=0 start_only=0 faults=0 prefix_dir= given_bank_url= bank_data=
update_exe= update_version= marker_dll= openssl_probe=
while (($#)); do
  case $1 in
    --folder) folder=$(absolute "$2"); shift 2 ;;
    --out) out_dir=$(absolute "$2"); shift 2 ;;
    --trust-tool) trust_tool=$(absolute "$2"); shift 2 ;;
    --prefix) prefix_dir=$(absolute "$2"); shift 2 ;;
    --foreign-pin) foreign_pin=1; shift ;;
    --start-only) start_only=1; shift ;;
    --faults) faults=1; shift ;;
    --bank-url) given_bank_url=$2; shift 2 ;;
    --bank-data) bank_data=$(absolute "$2"); shift 2 ;;
    --update) update_exe=$(absolute "$2"); shift 2 ;;
    --update-version) update_version=$2; shift 2 ;;
    --plant-openssl-config) marker_dll=$(absolute "$2"); shift 2 ;;
    --openssl-probe) openssl_probe=$(absolute "$2"); shift 2 ;;
    -h|--help) sed -n 2,52p "$0"; exit 0 ;;
    *) echo "wine.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
# The update journey restarts the bank to offer the update, so it needs a bank of its own.
if [[ -n $update_exe && -n $given_bank_url ]]; then
  echo "wine.sh: --update runs its own bank; --bank-url cannot be used with it" >&2; exit 2
fi
cd "$(dirname "$0")/../../.."
source scripts/test/journey/lib.sh
[[ -n $folder ]] || { echo "wine.sh: --folder is required" >&2; exit 2; }
out_dir=${out_dir:-$PWD/docs/screens/windows}
trust_tool=${trust_tool:-$(dirname "$folder")/tests/program/trust_root.exe}
bank=${QUELMOR_DEVBANK:-$PWD/build/default/devbank/quelmor-devbank}
wine=$(command -v wine || echo /usr/lib/wine/wine64)

missing=()
tools=(Xvfb openbox xprop xwininfo xdotool xclip import curl "$wine")
[[ -n $update_exe ]] && tools+=(makensis)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then echo "SKIPPED: missing ${missing[*]}"; exit 77; fi
[[ -z $update_exe || $update_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "wine.sh: --update needs --update-version x.y.z" >&2; exit 2; }
[[ -z $marker_dll || -n $openssl_probe ]] ||
  { echo "wine.sh: --plant-openssl-config needs --openssl-probe" >&2; exit 2; }
for built in "$folder/quelmor.exe" "$bank" "$trust_tool" ${update_exe:+"$update_exe"} \
             ${marker_dll:+"$marker_dll"} ${openssl_probe:+"$openssl_probe"}; do
  [[ -e $built ]] || { echo "wine.sh: $built is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmor-wine-journey.XXXXXX")
pids=()
planted=()  # files planted outside $work, removed at the end
cleanup() {
  local status=$? i
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if ((status != 0)); then
    echo "wine.sh: logs of the failed run:" >&2
    tail -n 20 "$work"/logs/*.log "$work"/logs/*.std* >&2 2>/dev/null || true
  fi
  for ((i = ${#planted[@]} - 1; i >= 0; i--)); do
    if [[ -d ${planted[i]} ]]; then rmdir "${planted[i]}" 2>/dev/null || true; else rm -f "${planted[i]}"; fi
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
logs=$work/logs
mkdir -p "$logs" "$out_dir"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# A Wine prefix of its own (kept between runs when --prefix names one: making one takes ~30 s),
# for a user whose name, and so whose profile folder, has non-ASCII letters.
export WINEPREFIX=${prefix_dir:-$work/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export USER="Zoë Ünal" LOGNAME="Zoë Ünal"
export WINEPATH=
# Nothing of an earlier run may still hold the prefix (its wineserver keeps the store's lock file
# locked for a process it has not yet seen end).
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
profile=$WINEPREFIX/drive_c/users/$USER

# The bank, with a fresh data folder, on a free port (unless one was given).
if [[ -n $given_bank_url ]]; then
  [[ -f $bank_data/ca.pem ]] || { echo "wine.sh: --bank-data has no ca.pem" >&2; exit 2; }
  bank_url=$given_bank_url
else
  start_bank "$bank" "$work" "$logs" wine.sh
  bank_data=$work/bank
fi

# A display of its own.
start_display "$work" "$logs" wine.sh
# A window manager, as on a desktop: without one nothing hands the program's window the
# keyboard focus, and Wine's text fields never see the typed keys.
for _ in $(seq 1 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
# Now and then openbox cannot open a display that has just come up: start it again.
managed=0
for _ in 1 2 3 4 5; do
  openbox --sm-disable >>"$logs/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { managed=1; break; }
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  ((managed)) && break
  sleep 1
done
((managed)) || { echo "wine.sh: the window manager did not start" >&2; exit 1; }

"$wine" wineboot -i >"$logs/wineboot.log" 2>&1 || true
keep_wine_profile_private
[[ -d $profile ]] || { echo "wine.sh: no profile folder $profile" >&2; exit 1; }
# A previous run's token (the key file in AppData, the box in Documents) is not this run's.
rm -rf "$profile/AppData/Roaming/Norvane" "$profile/Documents/"user.* 2>/dev/null || true
"$wine" "$trust_tool" "Z:$bank_data/ca.pem" >"$logs/trust.log" 2>&1

if [[ -n $update_exe ]]; then
  # The bank's own build of the program: the shipped folder with the bank's assets (.env, shared
  # secrets, pinned certificate), made into an installer of this version, and the same folder
  # with the newer quelmor.exe (the file that carries the version) into the update's installer.
  installed_version=$(bash scripts/lib/product-value.sh VERSION)
  for version in "$installed_version" "$update_version"; do
    rm -rf "$work/stage-$version"
    cp -r "$folder" "$work/stage-$version"
    bash scripts/devbank-install-assets.sh "$work/bank" "$work/stage-$version/data/resources" >/dev/null
  done
  cp "$update_exe" "$work/stage-$update_version/quelmor.exe"
  # Both at once, with zlib: solid LZMA takes about 90 s for each on this machine.
  made=$(date +%s)
  makers=()
  for version in "$installed_version" "$update_version"; do
    QUELMOR_INSTALLER_COMPRESSOR=zlib bash windows/installer/build-installer.sh \
      "$work/stage-$version" "$work/setup" "$version" >"$logs/installer-$version.log" 2>&1 &
    makers+=($!)
  done
  for maker in "${makers[@]}"; do
    wait "$maker" || { cat "$logs"/installer-*.log >&2; exit 1; }
  done
  echo "wine.sh: both installers made in $(($(date +%s) - made)) s"
  # The bank again, on the same port (the installed .env names it), offering the update, which
  # it signs with osslsigncode under its code-signing certificate.
  port=${bank_url##*:}; port=${port%/}
  kill "$bank_pid"; wait "$bank_pid" 2>/dev/null || true
  start_bank "$bank" "$work" "$logs" wine.sh "$port" \
    --installer "$work/setup/quelmor-setup-$update_version.exe"
  grep -q "offering the signed installer" "$logs/bank.stderr" ||
    { echo "wine.sh: the bank offers no update" >&2; cat "$logs/bank.stderr" >&2; exit 1; }

  # A previous run's installation is not this run's.
  shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/quelmor.lnk"
  rm -rf "$profile/AppData/Local/Programs/quelmor" "$shortcut"
  started=$(date +%s)
  "$wine" "$work/setup/quelmor-setup-$installed_version.exe" /S
  echo "wine.sh: $installed_version installed in $(($(date +%s) - started)) s"
  [[ -f $shortcut ]] || { echo "wine.sh: the installer made no Start-menu shortcut" >&2; exit 1; }
  started=$(date +%s)
  python3 scripts/test/journey/wine_update_driver.py --out "$out_dir" --bank-url "$bank_url" \
    --bank-data "$work/bank" --wine "$wine" --logs "$logs" --shortcut "$shortcut" \
    --program "$profile/AppData/Local/Programs/quelmor/quelmor.exe" \
    --installed-version "$installed_version" --update-version "$update_version"
  echo "wine.sh: the update journey took $(($(date +%s) - started)) s; screens in $out_dir"
  exit 0
fi

# The shipped folder, copied alone into the profile under a non-ASCII name, with the bank's
# assets (.env, shared secrets, pinned certificate) in its data folder.
program_dir="$profile/Programme für Zoë/quelmor"
mkdir -p "$(dirname "$program_dir")"
rm -rf "$program_dir"
cp -r "$folder" "$program_dir"
bash scripts/devbank-install-assets.sh "$bank_data" "$program_dir/data/resources" >/dev/null
if ((foreign_pin)); then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Another CA" -keyout "$work/foreign.key" -out "$program_dir/data/resources/assets/cert/cert.pem" \
    >/dev/null 2>&1
fi

# Planted OpenSSL configurations (--plant-openssl-config).
openssl_conf=
markers=()
# plant_config LINUX_FOLDER WINDOWS_FOLDER: a configuration and a copy of the marker DLL there.
plant_config() {
  local folder=$1 windows=$2 missing=() dir i
  dir=$folder
  while [[ ! -d $dir ]]; do missing+=("$dir"); dir=$(dirname "$dir"); done
  mkdir -p "$folder"
  # Each folder made here is removed again at the end if it is empty (parents first in the list).
  for ((i = ${#missing[@]} - 1; i >= 0; i--)); do
    [[ ${missing[i]} == "$work"* ]] || planted+=("${missing[i]}")
  done
  cp "$marker_dll" "$folder/marker.dll"
  cat > "$folder/openssl.cnf" <<CNF
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
marker = marker_sect
[marker_sect]
module = $windows/marker.dll
activate = 1
CNF
  [[ $folder == "$work"* ]] || planted+=("$folder/marker.dll" "$folder/openssl.cnf" "$folder/marker.dll.loaded")
  markers+=("$folder/marker.dll.loaded")
}
if [[ -n $marker_dll ]]; then
  old_dir=/tmp/winsdk/prefix/ssl  # the old archive's OPENSSLDIR, a Linux build folder
  plant_config "$old_dir" "Z:$old_dir"
  plant_config "$WINEPREFIX/drive_c$old_dir" "C:$old_dir"
  shipped_dir="C:/Program Files/Common Files/quelmor/ssl"
  # (grep reads to the end: with -q, strings could die of SIGPIPE and fail the pipeline)
  strings -a "$program_dir/libcrypto-3-x64.dll" | grep -F "OPENSSLDIR: \"$shipped_dir\"" >/dev/null ||
    { echo "wine.sh: the shipped libcrypto does not name $shipped_dir" >&2; exit 1; }
  plant_config "$WINEPREFIX/drive_c/Program Files/Common Files/quelmor/ssl" "$shipped_dir"
  plant_config "$work/conf" "Z:$work/conf"
  openssl_conf="Z:$work/conf/openssl.cnf"
  # The control: the same libcrypto, used without starting OpenSSL first, loads the planted DLL.
  OPENSSL_CONF=$openssl_conf "$wine" "$openssl_probe" digest "Z:$program_dir/libcrypto-3-x64.dll" \
    >"$logs/control-conf.log" 2>&1 || true
  [[ -f $work/conf/marker.dll.loaded ]] ||
    { echo "wine.sh: control failed: the configuration named by OPENSSL_CONF loads nothing" >&2; exit 1; }
  (unset OPENSSL_CONF; cd "$program_dir" && "$wine" "$openssl_probe" digest "Z:$program_dir/libcrypto-3-x64.dll") \
    >"$logs/control-default.log" 2>&1 || true
  [[ -f "$WINEPREFIX/drive_c/Program Files/Common Files/quelmor/ssl/marker.dll.loaded" ]] ||
    { echo "wine.sh: control failed: the configuration in $shipped_dir loads nothing" >&2; exit 1; }
  rm -f "${markers[@]}"
  echo "wine.sh: control: a program that reads OpenSSL's configuration loads the planted DLL"
fi

driver_args=(--out "$out_dir" --bank-url "$bank_url" --bank-data "$bank_data"
             --wine "$wine" --program "$program_dir/quelmor.exe" --logs "$logs")
[[ -n $openssl_conf ]] && driver_args+=(--first-start-openssl-conf "$openssl_conf")
if ((faults)); then
  # The hostile network between the program and the bank, posing as the bank.
  bank_port=${bank_url##*:}; bank_port=${bank_port%/}
  python3 tests/support/fault_proxy.py --data "$bank_data" --bank-port "$bank_port" \
    >"$logs/proxy.stdout" 2>"$logs/proxy.stderr" &
  pids+=($!)
  for _ in $(seq 1 300); do
    grep -q "listening on" "$logs/proxy.stdout" && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$logs/proxy.stderr" >&2; exit 1; }
    sleep 0.1
  done
  read -r proxy_port proxy_control < <(sed -n 's/.*127\.0\.0\.1:\([0-9]*\) control \([0-9]*\)$/\1 \2/p' \
                                       "$logs/proxy.stdout")
  [[ -n $proxy_port ]] || { echo "wine.sh: the fault proxy did not start" >&2; exit 1; }
  env_file="$program_dir/data/resources/.env"
  sed -i "s|^prod_base_url=.*|prod_base_url=https://127.0.0.1:$proxy_port/|" "$env_file"
  printf 'http_idle_timeout_ms=2000\nhttp_exchange_timeout_ms=5000\n' >>"$env_file"
  started=$(date +%s)
  python3 scripts/test/journey/wine_fault_driver.py "${driver_args[@]}" --proxy-control "$proxy_control" \
    --profile "$profile" --limit 8
  echo "wine.sh: the fault cells took $(($(date +%s) - started)) s; screens in $out_dir"
  exit 0
fi
((foreign_pin)) && driver_args+=(--foreign-pin)
((start_only)) && driver_args+=(--start-only)
started=$(date +%s)
python3 scripts/test/journey/wine_driver.py "${driver_args[@]}"
echo "wine.sh: the journey took $(($(date +%s) - started)) s; screens in $out_dir"
if [[ -n $marker_dll ]]; then
  loaded=0
  for marker in "${markers[@]}"; do
    [[ -e $marker ]] || continue
    echo "wine.sh: FAILED: the program loaded a planted DLL: $marker ($(cat "$marker"))" >&2
    loaded=1
  done
  ((loaded == 0)) || exit 1
  echo "wine.sh: no planted OpenSSL configuration was read (${#markers[@]} places)"
fi
