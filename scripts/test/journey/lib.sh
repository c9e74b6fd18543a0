# Shell pieces both journeys share (scripts/test/journey/linux.sh and scripts/test/journey/wine.sh source this
# file): the development bank on a free port and an Xvfb display of their own. Each function adds
# the processes it starts to the caller's pids array, which the caller's exit trap stops.

# start_bank BANK_EXE WORK LOGS NAME [PORT [BANK_ARGS...]]: a bank with its data folder in
# WORK/bank (made on the first start) on PORT (default: a free one); sets bank_url and bank_pid.
start_bank() {
  local exe=$1 work=$2 logs=$3 name=$4 port=${5:-0}
  shift $(($# < 5 ? $# : 5))
  "$exe" --data "$work/bank" --port "$port" "$@" >"$logs/bank.stdout" 2>"$logs/bank.stderr" &
  bank_pid=$!
  pids+=($!)
  for _ in $(seq 1 600); do
    grep -q "listening on" "$logs/bank.stdout" && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$logs/bank.stderr" >&2; exit 1; }
    sleep 0.1
  done
  bank_url=$(grep -o "https://[^ ]*" "$logs/bank.stdout" | head -n 1)
  [[ -n $bank_url ]] || { echo "$name: the bank did not start in time" >&2; exit 1; }
}

# start_display WORK LOGS NAME: an Xvfb display of its own; exports DISPLAY.
start_display() {
  local work=$1 logs=$2 name=$3 fifo=$1/displayfd display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$logs/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 60 display <"$fifo" || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$display
}

# keep_wine_profile_private: run after wineboot with WINEPREFIX set. A new prefix links the
# profile's Documents, Desktop, Downloads, Music, Pictures, Videos and Templates to the Unix home,
# so the program's record store (Documents\user.box) would land in the home of whoever runs the
# tests: every run would find the last run's box, and a developer's own enrolment under Wine
# would be overwritten. Each such link becomes an empty folder inside the prefix; a marker file
# keeps Wine from turning a folder it finds empty back into a link.
keep_wine_profile_private() {
  local user profile link
  [[ -n ${WINEPREFIX:-} ]] || return 0  # never a developer's own default prefix
  for profile in "$WINEPREFIX"/drive_c/users/*; do
    user=${profile##*/}
    [[ $user == Public || ! -d $profile ]] && continue
    for link in "$profile"/*; do
      [[ -L $link ]] || continue
      rm -f "$link"
      mkdir -p "$link"
      : >"$link/.kept-inside-prefix"
    done
  done
}
