#!/usr/bin/env python3
"""Start-up and memory figures of quelmor against the minimal Qt window (scripts/bench.sh).

Both programs run on the same X display (DISPLAY, an Xvfb server) with the environment the
caller prepared (HOME with an enrolled record store, QUELMOR_ASSET_DIR pointing at the bank's
assets). Both report their first painted frame with QUELMOR_FIRST_FRAME (one line
"quelmor-first-frame NS", CLOCK_MONOTONIC), so:

  startup  wall time from just before the program is started (fork and exec included) to the
           moment its first frame has been painted and flushed, runs alternating between the sides;
  memory   VmRSS and VmHWM from /proc/PID/status after the first frame and SETTLE seconds idle
           (quelmor: on the login screen), then, for quelmor, after typing the PIN and Enter with
           xdotool and SETTLE seconds on the home screen. Against the minimal window and, as the
           honest floor, against the TLS floor window (--floor): the same window after one HTTPS
           request to the development bank through QtNetwork, measured SETTLE seconds after its
           answer; for information also against the text floor, that window drawing the home
           screen's words in the default font (what showing any text costs: shaping, rasterising,
           the font files).

  wine     the Windows program (quelmor.exe) against the minimal window cross-built with the same
           SDK (minimal_window.exe), both started with Wine (--wine) from the same folder in the
           same warm Wine prefix (WINEPREFIX, its wineserver kept running by the caller; one
           round of each side first, not counted): start-up to first frame as above, taken when
           the line arrives (a Windows program's steady clock under Wine is not the launcher's
           CLOCK_MONOTONIC), and VmRSS / VmHWM of the Wine process of each exe idle SETTLE
           seconds after its first frame (quelmor.exe: on the login screen).

Figures: minimum and median of each side and the ratios of the medians and of the minimums.
"""

import argparse
import json
import os
import queue
import signal
import ssl
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

FIRST_FRAME = "quelmor-first-frame "
FLOOR_ANSWERED = "tls-floor-answered "
# What the text floor draws: the words of quelmor's home screen, in the default font at one size.
FLOOR_TEXT = ("OTP\nOne time password\nWhen you want to log in or make a transaction on Norvane "
              "internet banking, click generate OTP, and enter the OTP you see on the screen "
              "before the timer on the right run out\n********  04:59\nGenerate OTP\nLog out")


def figure(name, unit, ours, baseline, goal=None):
    """One line of figures; without a goal the ratio is shown for information only."""
    med_ratio = statistics.median(ours) / statistics.median(baseline)
    min_ratio = min(ours) / min(baseline)
    verdict = ("no goal" if goal is None else
               f"goal <= {goal:g}x: {'met' if med_ratio <= goal else 'MISSED'}")
    print(f"{name:<28} quelmor min {min(ours):8.2f} median {statistics.median(ours):8.2f} {unit} | "
          f"baseline min {min(baseline):8.2f} median {statistics.median(baseline):8.2f} {unit} | "
          f"ratio median {med_ratio:.2f}x (min {min_ratio:.2f}x), {verdict}", flush=True)


class Program:
    """One started program that reports its first frame; stopped with SIGTERM by its own id."""

    def __init__(self, command, mode, log, cwd=None, arrival_time=False):
        env = dict(os.environ, QUELMOR_FIRST_FRAME=mode)
        # arrival_time: the frame counts when its line is read, not at the time the line gives.
        self.arrival_time = arrival_time
        self.started_ns = time.monotonic_ns()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=log,
                                        text=True, cwd=cwd)
        # A reader of its own, so that a program that hangs (e.g. behind an error dialog) runs
        # into the timeout instead of blocking the read; None marks the end of the output.
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic_ns(), line))
        self.lines.put((time.monotonic_ns(), None))

    def _next_line(self, deadline):
        try:
            return self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return None, None

    def _line_with(self, prefix, timeout):
        """The arrival time and the rest of the first line starting with prefix, else None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            arrived_ns, line = self._next_line(deadline)
            if not line:
                break
            if line.startswith(prefix):
                return arrived_ns, line[len(prefix):]
        return None

    def first_frame_ms(self, timeout=60):
        found = self._line_with(FIRST_FRAME, timeout)
        if found is None:
            raise RuntimeError(f"{self.process.args[-1]} reported no first frame")
        arrived_ns, rest = found
        at = arrived_ns if self.arrival_time else int(rest)
        return (at - self.started_ns) / 1e6

    def line_starting(self, prefix, timeout=60):
        found = self._line_with(prefix, timeout)
        if found is None:
            raise RuntimeError(f"{self.process.args[0]} wrote no line '{prefix.strip()}'")
        return found[1].strip()

    def memory_kib(self):
        fields = {}
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    fields[key] = int(value.split()[0])
        return fields

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def startup(args, log):
    sides = {"quelmor": [], "minimal": []}
    commands = {"quelmor": [args.program], "minimal": [args.baseline]}
    for run in range(args.runs + 1):  # the first round warms the caches of both
        order = ("quelmor", "minimal") if run % 2 else ("minimal", "quelmor")
        for side in order:
            program = Program(commands[side], "exit", log)
            ms = program.first_frame_ms()
            if program.process.wait(timeout=30) != 0:
                raise RuntimeError(f"{side} did not exit cleanly after its first frame")
            if run:
                sides[side].append(ms)
    figure("start-up to first frame", "ms", sides["quelmor"], sides["minimal"], 2.0)


def bank_requests(args):
    context = ssl.create_default_context(cafile=os.path.join(args.bank_dir, "ca.pem"))
    with open(os.path.join(args.bank_dir, "control-token")) as f:
        token = f.read().strip()
    request = urllib.request.Request(args.bank_url + "devbank/requests",
                                     headers={"X-Devbank-Token": token})
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return json.load(answer)


def xdotool(*words):
    return subprocess.run(["xdotool", *words], check=True, capture_output=True,
                          text=True).stdout.strip()


def screenshot(path):
    if path:
        subprocess.run(["import", "-window", "root", path], check=False)


def log_in(args, program):
    """Types the PIN into quelmor's login screen and waits until the bank has had the Login."""
    window = xdotool("search", "--sync", "--pid", str(program.process.pid), "--name", "Di Verar")
    window = window.split()[0]
    before = sum(1 for r in bank_requests(args) if "ManageToken/Login" in r["path"])
    xdotool("windowfocus", "--sync", window)
    # A click into the PIN field (the window is fixed at 500 x 700; the field is at y 240).
    xdotool("mousemove", "--window", window, str(args.pin_x), str(args.pin_y), "click", "1")
    xdotool("type", "--delay", "30", args.pin)
    xdotool("key", "Return")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if sum(1 for r in bank_requests(args) if "ManageToken/Login" in r["path"]) > before:
            return
        time.sleep(0.1)
    raise RuntimeError("quelmor sent no Login after the PIN was typed")


def floor_memory(args, log, text):
    """VmRSS and VmHWM of the TLS floor window (drawing `text` when given) SETTLE seconds after
    the bank's answer."""
    floor = Program([args.floor, args.bank_url, os.path.join(args.bank_dir, "ca.pem")] + text,
                    "print", log)
    try:
        floor.first_frame_ms()
        status = floor.line_starting(FLOOR_ANSWERED)
        if status == "0":
            raise RuntimeError("the TLS floor window got no answer from the bank")
        time.sleep(args.settle)
        return floor.memory_kib()
    finally:
        floor.stop()


def memory(args, log):
    rss = {"minimal": [], "floor": [], "text floor": [], "login": [], "home": []}
    hwm = {"minimal": [], "floor": [], "text floor": [], "login": [], "home": []}
    for run in range(args.runs):
        base = Program([args.baseline], "print", log)
        try:
            base.first_frame_ms()
            time.sleep(args.settle)
            m = base.memory_kib()
            rss["minimal"].append(m["VmRSS"] / 1024)
            hwm["minimal"].append(m["VmHWM"] / 1024)
        finally:
            base.stop()
        for side, text in (("floor", []), ("text floor", [FLOOR_TEXT])):
            m = floor_memory(args, log, text)
            rss[side].append(m["VmRSS"] / 1024)
            hwm[side].append(m["VmHWM"] / 1024)
        program = Program([args.program], "print", log)
        try:
            program.first_frame_ms()
            time.sleep(args.settle)
            m = program.memory_kib()
            rss["login"].append(m["VmRSS"] / 1024)
            hwm["login"].append(m["VmHWM"] / 1024)
            if run == 0:
                screenshot(args.screens and os.path.join(args.screens, "bench-login.png"))
            log_in(args, program)
            time.sleep(args.settle)
            m = program.memory_kib()
            rss["home"].append(m["VmRSS"] / 1024)
            hwm["home"].append(m["VmHWM"] / 1024)
            if run == 0:
                screenshot(args.screens and os.path.join(args.screens, "bench-home.png"))
        finally:
            program.stop()
    figure("memory login, VmRSS", "MiB", rss["login"], rss["minimal"], 1.6)
    figure("memory home, VmRSS", "MiB", rss["home"], rss["minimal"], 1.6)
    figure("memory login, VmHWM", "MiB", hwm["login"], hwm["minimal"], 1.6)
    figure("memory home, VmHWM", "MiB", hwm["home"], hwm["minimal"], 1.6)
    print("against the TLS floor window (a 500 x 700 window after one HTTPS request):")
    figure("memory login / floor, VmRSS", "MiB", rss["login"], rss["floor"], 1.1)
    figure("memory home / floor, VmRSS", "MiB", rss["home"], rss["floor"], 1.15)
    figure("memory login / floor, VmHWM", "MiB", hwm["login"], hwm["floor"], 1.1)
    figure("memory home / floor, VmHWM", "MiB", hwm["home"], hwm["floor"], 1.15)
    print("for information, against the text floor (the TLS floor window that also draws the "
          "home screen's words in the default font):")
    figure("memory login / text floor", "MiB", rss["login"], rss["text floor"])
    figure("memory home / text floor", "MiB", rss["home"], rss["text floor"])


def wine(args, log):
    """quelmor.exe against minimal_window.exe, both under Wine from the same folder."""
    sides = {"quelmor": args.program, "minimal": args.baseline}
    names = {"quelmor": "quelmor.exe", "minimal": "minimal_window.exe"}

    def start(side, mode):
        exe = sides[side]
        return Program([args.wine, exe], mode, log, cwd=os.path.dirname(exe), arrival_time=True)

    def check_process(program, side):
        # The process started is the Windows program itself (Wine's loader runs the exe in it).
        with open(f"/proc/{program.process.pid}/comm") as comm:
            name = comm.read().strip()
        if name.lower() != names[side][:15].lower():
            raise RuntimeError(f"the Wine process of {names[side]} is called {name}")

    startups = {"quelmor": [], "minimal": []}
    for run in range(args.runs + 1):  # the first round warms the prefix and the caches
        order = ("quelmor", "minimal") if run % 2 else ("minimal", "quelmor")
        for side in order:
            program = start(side, "exit")
            try:
                ms = program.first_frame_ms(timeout=180)
                if program.process.wait(timeout=60) != 0:
                    raise RuntimeError(f"{names[side]} did not exit cleanly after its first frame")
            finally:
                program.stop()
            if run:
                startups[side].append(ms)
    figure("wine start-up to first frame", "ms", startups["quelmor"], startups["minimal"], 1.2)
    # Each round ran both sides back to back: their ratio holds when the machine's speed drifts.
    paired = [q / m for q, m in zip(startups["quelmor"], startups["minimal"])]
    print(f"{'wine start-up, per round':<28} ratio median {statistics.median(paired):.2f}x "
          f"(min {min(paired):.2f}x, max {max(paired):.2f}x, {len(paired)} rounds)", flush=True)

    rss = {"quelmor": [], "minimal": []}
    hwm = {"quelmor": [], "minimal": []}
    for run in range(args.runs):
        order = ("quelmor", "minimal") if run % 2 else ("minimal", "quelmor")
        for side in order:
            program = start(side, "print")
            try:
                program.first_frame_ms(timeout=180)
                check_process(program, side)
                time.sleep(args.settle)
                m = program.memory_kib()
                rss[side].append(m["VmRSS"] / 1024)
                hwm[side].append(m["VmHWM"] / 1024)
                if run == 0 and side == "quelmor":
                    screenshot(args.screens and os.path.join(args.screens, "bench-wine-login.png"))
            finally:
                program.stop()
    figure("wine memory login, VmRSS", "MiB", rss["quelmor"], rss["minimal"], 1.4)
    figure("wine memory login, VmHWM", "MiB", hwm["quelmor"], hwm["minimal"], 1.4)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["startup", "memory", "wine"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--floor", help="the TLS floor window (memory)")
    parser.add_argument("--wine", help="Wine's loader (wine): --program and --baseline are .exe")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--bank-url")
    parser.add_argument("--bank-dir")
    parser.add_argument("--pin")
    parser.add_argument("--pin-x", type=int, default=250)
    parser.add_argument("--pin-y", type=int, default=240)
    parser.add_argument("--screens", help="folder for a picture of the login and home screens")
    parser.add_argument("--log", default=os.devnull, help="the programs' standard error")
    args = parser.parse_args()
    with open(args.log, "a") as log:
        if args.what == "startup":
            startup(args, log)
        elif args.what == "wine":
            wine(args, log)
        else:
            memory(args, log)


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as failure:
        print(f"ui_bench: {failure}", file=sys.stderr)
        sys.exit(1)
