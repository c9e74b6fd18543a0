#!/usr/bin/env python3
"""Drives the whole update of the Windows program under Wine (scripts/test/journey/wine.sh --update
installs the older version with its installer and has the bank serve the newer one): started from
the Start-menu shortcut -> enrolment -> the bank demands the update (426 at login) -> the forced
update screen -> Update Now -> the download, held halfway by the bank so its progress shows ->
the signature check -> the installer runs silently while the program waits -> the program closes
-> the new version's window appears on its own (the installer starts it as its last step): its
login footer shows the new version, and login and an OTP work with the same enrolment. Screens,
keys and clicks as in wine_journey_driver.py."""

import json
import os
import re
import struct
import subprocess
import sys
import time

from journey_support import Bank, JourneyError, run, wait_for, wine_driver_arguments
from wine_driver import (HEIGHT, PURPLE, TITLE, WHITE, WIDTH, Program, crop,
                         enrol, generate_otp, log_in)

FOOTER_ROW = (100, 660, 300, 28)  # "Norvane PC Token version x.y.z" on the login screen
ACTION_AREA = (300, HEIGHT)       # rows where Update Now and, in its place, the progress bar lie
BUTTON_COLUMN = 80                # left of the buttons' labels, inside the bar's filled half
PROGRAM = None                    # the program under test, for a picture when a step fails


def say(text):
    print(f"wine-update: {text}", flush=True)


def is_update_screen(program):
    """The update screen: no menu button at the top left, one purple button (Update Now) below
    the explanation and nothing purple and thin (no text field's underline)."""
    if program.colours([(28, 27)])[(28, 27)] != WHITE:
        return False
    # A focused button's frame cuts its purple into a thin rim and the inside: runs a few rows
    # apart are one button.
    runs = []
    for run_ in program.purple_runs(BUTTON_COLUMN, *ACTION_AREA):
        if runs and run_[0] - runs[-1][1] <= 4:
            runs[-1][1] = run_[1]
        else:
            runs.append(list(run_))
    return len([r for r in runs if r[1] - r[0] >= 10]) == 1 and all(r[1] - r[0] >= 10 for r in runs)


def progress_bar(program):
    """The download's progress bar in place of Update Now: (its row, the filled fraction), or None.
    The bar is a few rows of the theme's violet (the received part) then its pale track."""
    image = program.grab()

    def at(x, y):
        return bar_colour(image[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])

    rows = [y for y in range(*ACTION_AREA) if at(BUTTON_COLUMN, y) in (BAR, TRACK)]
    if not rows or rows[-1] - rows[0] > 6:
        return None
    y = rows[len(rows) // 2]
    kinds = [at(x, y) for x in range(WIDTH)]
    filled = [x for x, kind in enumerate(kinds) if kind == BAR]
    track = [x for x, kind in enumerate(kinds) if kind == TRACK]
    if not filled:
        return y, 0.0
    end = max(filled[-1], track[-1] if track else filled[-1])
    return y, (filled[-1] - filled[0] + 1) / (end - filled[0] + 1)


def held_bar(program):
    """The progress bar while the bank holds the download at half: partly filled, never more
    than the half the bank sent (what the program has read lags behind it by the buffers on the
    way, 0.38-0.5 seen here), and still a second later."""
    first = progress_bar(program)
    if not first or not 0.1 < first[1] < 0.55:
        return None
    time.sleep(1)
    return first if progress_bar(program) == first else None


BAR, TRACK = "bar", "track"


def bar_colour(rgb):
    r, g, b = rgb
    if b > r + 40 and r > g and b > 130 and r < 150:  # the violet (103, 80, 164)
        return BAR
    if b > 220 and 200 < r < 235 and 195 < g < 230 and b > r:  # its track (219, 213, 233)
        return TRACK
    return "other"


def visible_windows():
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                          capture_output=True, text=True)
    return set(done.stdout.split())


def running(pattern):
    """Command lines of the processes that match `pattern` (Wine shows the Windows path)."""
    done = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True)
    return [line for line in done.stdout.splitlines() if re.search(pattern, line)]


class StartedByInstaller:
    """The program the installer started as its last step: not a child of this driver, so it is
    followed through the process list (Wine shows the Windows path of the installed program).
    Its exit code cannot be read; a process that ends is taken to have ended with 0."""

    def __init__(self, pattern):
        self.pattern = pattern
        self.returncode = None

    def poll(self):
        if running(self.pattern):
            return None
        self.returncode = 0
        return 0

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 3600)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("the installed program", timeout)
            time.sleep(0.2)
        return 0


def comes_back_on_its_own(program, options):
    """After the old version closed: the installer's last step started the new version, whose
    window appears without anyone starting it."""
    started = time.monotonic()
    program.process = StartedByInstaller(r"Programs\\quelmor\\quelmor\.exe")
    program.window = wait_for("the new version's window, started by the installer",
                              program.find_window, timeout=180)
    say(f"the new version's window appeared on its own {time.monotonic() - started:.1f} s "
        "after the old one closed")


def shortcut_target(path):
    """The target and the working folder of a shell link (.lnk): the LinkInfo's local path (in
    the ANSI code page, 1252 here) and the StringData's working folder."""
    with open(path, "rb") as f:
        link = f.read()
    if link[:4] != b"\x4c\0\0\0":
        raise JourneyError(f"{path} is not a shell link")
    flags = struct.unpack_from("<I", link, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", link, at)[0]
    if not flags & 0x2:  # HasLinkInfo
        raise JourneyError(f"{path} names no local path")
    info_size, _, info_flags, _, base, _, suffix = struct.unpack_from("<7I", link, at)
    if not info_flags & 0x1:  # VolumeIDAndLocalBasePath
        raise JourneyError(f"{path} names no local path")

    def ansi(offset):
        end = link.index(b"\0", offset)
        return link[offset:end].decode("cp1252")

    target = ansi(at + base) + ansi(at + suffix)
    at += info_size
    unicode = bool(flags & 0x80)
    strings = []
    for flag in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working folder, arguments, icon
        if flags & flag:
            count = struct.unpack_from("<H", link, at)[0]
            width = 2 if unicode else 1
            text = link[at + 2:at + 2 + count * width]
            strings.append((flag, text.decode("utf-16-le" if unicode else "cp1252")))
            at += 2 + count * width
    working = dict(strings).get(0x10, "").rstrip("\0")
    return target, working


def windows_to_unix(path):
    """C:\\... in the Wine prefix as a path on this machine."""
    if not re.match(r"^[Cc]:\\", path):
        raise JourneyError(f"{path} is not on drive C:")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *path[3:].split("\\"))


def bank_saw_version(bank, version):
    logins = bank.requests_to("Login")
    return bool(logins) and json.loads(logins[-1]["plaintext"]).get("AppVersion") == version


def update(options):
    bank = Bank(options.bank_url, options.bank_data)
    out = options.out
    # Started as the Start menu starts it: the target of the shortcut the installer made, in
    # its working folder, which must be the installed program.
    target, working = shortcut_target(options.shortcut)
    if os.path.realpath(windows_to_unix(target)) != os.path.realpath(options.program):
        raise JourneyError(f"the Start-menu shortcut starts {target}, not the installed program")
    if os.path.realpath(windows_to_unix(working)) != os.path.dirname(os.path.realpath(options.program)):
        raise JourneyError(f"the Start-menu shortcut starts in {working}")
    say(f"the Start-menu shortcut starts {target}")
    program = Program(options.wine, options.program, options.logs, out,
                      command=[options.wine, target])
    global PROGRAM
    PROGRAM = program

    program.start()
    program.wait_screen("landing")
    serial = enrol(program, bank, None)
    old_footer = crop(program.grab(), FOOTER_ROW)

    # The bank demands the update: Login answers 426.
    bank.call("POST", "devbank/controls", {"forceUpdate": True}, control=True)
    log_in(program, None)
    wait_for("the login at the bank", lambda: bank.requests_to("Login"))
    if not bank_saw_version(bank, options.installed_version):
        raise JourneyError(f"the login did not say version {options.installed_version}")
    say("waiting for the forced update screen")
    wait_for("the forced update screen", lambda: is_update_screen(program))
    program.save(out, "update-01-forced")

    bank.call("POST", "devbank/controls", {"forceUpdate": False}, control=True)
    install_update(program, bank, options, out)

    # The installer started the new version: it runs with the same enrolment.
    comes_back_on_its_own(program, options)
    program.wait_screen("login")
    program.save(out, "update-03-login-after-update")
    if crop(program.grab(), FOOTER_ROW) == old_footer:
        raise JourneyError("the login footer still shows the old version")
    log_in(program, None)
    wait_for("the login at the bank", lambda: bank_saw_version(bank, options.update_version),
             timeout=60)
    say(f"the login footer changed and the program says version {options.update_version}")
    generate_otp(program, bank, serial, out, picture="update-04-otp-after-update")
    program.close()

    # The optional path: the bank offers an update at login; the home screen asks, "Update"
    # opens the update screen, and Update Now installs it again.
    bank.call("POST", "devbank/controls", {"updateMessage": "A new version is ready"},
              control=True)
    program.start()
    log_in(program, None)
    # The dialog's dark veil, not the light one of the progress overlay while the login runs.
    wait_for("the offer's dialog", program.dialog_shown)
    program.save(out, "update-05-offered")
    program.key("space")  # the dialog's "Update" has the keyboard focus
    wait_for("the optional update screen", lambda: is_update_screen(program))
    program.save(out, "update-06-optional")
    bank.call("POST", "devbank/controls", {"updateMessage": ""}, control=True)
    install_update(program, bank, options, None)
    comes_back_on_its_own(program, options)
    program.wait_screen("login")
    program.close()
    say("the optional update installed and the program came back on its own")


def install_update(program, bank, options, out):
    """On the update screen: Update Now, the download held at half by the bank (the bar must show
    it partly filled), the check, the silent installer while the program waits, and the program's end."""
    size = os.path.getsize(os.path.join(options.bank_data, "installer", "update.exe"))
    bank.call("POST", "devbank/controls", {"installerHoldAtBytes": size // 2}, control=True)
    windows_before = visible_windows()
    button = program.buttons(BUTTON_COLUMN, *ACTION_AREA)[0]
    program.click(250, button)
    bar = wait_for("the download's progress bar held partly filled", lambda: held_bar(program))
    say(f"download progress shown: {bar[1]:.2f} of the bar")
    program.save(out, "update-02-downloading")
    started = time.monotonic()
    bank.call("POST", "devbank/controls", {"installerHoldAtBytes": 0}, control=True)

    # Verified, the installer runs silently (no window at all) while the program waits for it.
    installer = wait_for("the installer to run", lambda: running(r"quelmor-update-.*update\.exe"))
    say(f"installer running {time.monotonic() - started:.1f} s after the download went on: "
        f"{installer[0].strip()}")
    if not any("/SILENT" in line and "/NORESTART" in line for line in installer):
        raise JourneyError(f"the installer was not started with /SILENT /NORESTART: {installer}")
    while running(r"quelmor-update-.*update\.exe"):
        if program.process.poll() is not None:
            raise JourneyError("the program ended while its installer was still running")
        # The new version, which the installer starts as its last step, may show first.
        new = {w for w in visible_windows() - windows_before
               if run(["xdotool", "getwindowname", w]).strip() != TITLE}
        if new:
            raise JourneyError(f"the silent installer showed windows {new}")
        time.sleep(0.2)
    say(f"installer done after {time.monotonic() - started:.1f} s, no window shown")

    # The program closes once the installer has exited.
    try:
        code = program.process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise JourneyError("the program did not close after the installer exited")
    say(f"the program closed ({code}) {time.monotonic() - started:.1f} s after the download went on")


def main():
    parser = wine_driver_arguments(__doc__)
    parser.add_argument("--program", required=True, help="the installed quelmor.exe")
    parser.add_argument("--shortcut", required=True, help="the Start-menu shortcut (.lnk)")
    parser.add_argument("--installed-version", required=True)
    parser.add_argument("--update-version", required=True)
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    try:
        update(options)
    except (JourneyError, subprocess.TimeoutExpired) as e:
        print(f"wine-update: FAILED: {e}", file=sys.stderr, flush=True)
        try:  # what the window, or else the whole display, showed when it failed
            picture = os.path.join(options.out, "update-failed.png")
            if PROGRAM and PROGRAM.window:
                PROGRAM.grab(picture)
            else:
                subprocess.run(["import", "-window", "root", picture], timeout=60)
            names = [run(["xdotool", "getwindowname", w]).strip() for w in visible_windows()]
            print(f"wine-update: windows on the display: {names}", file=sys.stderr, flush=True)
        except (JourneyError, subprocess.TimeoutExpired):
            pass
        return 1
    say("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
