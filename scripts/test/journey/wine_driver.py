#!/usr/bin/env python3
"""Drives the Windows program under Wine through a customer's journey (scripts/test/journey/wine.sh
sets up the display, the prefix, the bank and the program's folder). Wine offers no accessibility
bus, so a screen is recognised by the colours of a few of its parts (the buttons' fills at their
places in the 500 x 700 window) and by what the bank saw; input is X keys and clicks (xdotool);
the serial number and the OTP are read from the clipboard (xclip), which Wine shares with X."""

import json
import os
import re
import subprocess
import sys
import time

import journey_support
from journey_support import Bank, JourneyError, clipboard, run

STEP_TIMEOUT = 90
PIN = "246813"
TITLE = "Di Verar"
WIDTH, HEIGHT = 500, 700


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    return journey_support.wait_for(what, probe, timeout)


# Where the screens' parts are, in the window's client area (logical pixels at 96 DPI), and the
# colour classes that tell the screens apart.
PURPLE, GREY, WHITE = "purple", "grey", "white"
DIALOG_POINT = (20, 600)  # dimmed by a dialog's veil, far from its card
SCREENS = {
    "landing": {(100, 590): PURPLE, (250, 520): WHITE, (20, 200): PURPLE},
    "activation": {(250, 584): WHITE, (20, 200): WHITE, (250, 45): WHITE, (480, 320): WHITE},
    "set-pin": {(250, 584): WHITE, (20, 200): WHITE, (250, 400): WHITE},
    "login": {(28, 27): PURPLE, (250, 386): WHITE, (20, 200): WHITE},
}


def colour_class(rgb):
    r, g, b = rgb
    if r > 235 and g > 235 and b > 235:
        return WHITE
    if r > 110 and b > 100 and g < 90:
        return PURPLE
    if abs(r - g) < 16 and abs(g - b) < 16:
        return GREY
    return "other"


class Program:
    def __init__(self, wine, exe, logs, out, command=None, first_start_env=None):
        """`command` starts the program (default: wine EXE); it must last as long as the program.
        `first_start_env` holds variables added to the environment of the first start only."""
        self.wine, self.exe, self.logs, self.out = wine, exe, logs, out
        self.command = command or [wine, exe]
        self.first_start_env = first_start_env or {}
        self.process = None
        self.window = None
        self.runs = 0

    def start(self):
        self.runs += 1
        out = open(os.path.join(self.logs, f"quelmor-{self.runs}.log"), "w")
        env = dict(os.environ)
        if self.runs == 1:
            env.update(self.first_start_env)
        # Started from its own folder, as a shortcut starts it.
        self.process = subprocess.Popen(self.command, cwd=os.path.dirname(self.exe),
                                        stdout=out, stderr=subprocess.STDOUT, env=env)
        started = time.monotonic()
        self.window = wait_for("the program's window", self.find_window, timeout=180)
        print(f"wine-journey: window after {time.monotonic() - started:.1f} s", flush=True)

    def find_window(self):
        if self.process.poll() is not None:
            raise JourneyError(f"the program ended with {self.process.returncode}")
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                              capture_output=True, text=True)
        ids = done.stdout.split()
        return ids[0] if ids else None

    def client_origin(self):
        # xwininfo answers the absolute position; xdotool's adds the window manager's frame
        # offset twice once the window is reparented.
        info = run(["xwininfo", "-id", self.window])
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        w = int(re.search(r"Width:\s+(\d+)", info).group(1))
        h = int(re.search(r"Height:\s+(\d+)", info).group(1))
        # Without a window manager Wine draws the frame inside the X window: equal borders
        # left, right and below, the title bar above. Managed, the X window is the client area.
        border = max(0, (w - WIDTH) // 2)
        return x + border, y + max(0, h - HEIGHT - border)

    def grab(self, path=None):
        x, y = self.client_origin()
        target = path or "rgb:-"
        done = subprocess.run(["import", "-window", "root", "-crop", f"{WIDTH}x{HEIGHT}+{x}+{y}",
                               "+repage", "-depth", "8", target], capture_output=True, timeout=60)
        if done.returncode != 0:
            raise JourneyError("could not take a picture: " + done.stderr.decode())
        return done.stdout

    def colours(self, points):
        image = self.grab()
        found = {}
        for (px, py) in points:
            i = (py * WIDTH + px) * 3
            found[(px, py)] = colour_class(image[i:i + 3])
        return found

    def purple_runs(self, x, top, bottom):
        """The purple stretches (buttons) in column `x` between `top` and `bottom`."""
        image = self.grab()
        runs, inside = [], False
        for y in range(top, bottom):
            i = (y * WIDTH + x) * 3
            purple = colour_class(image[i:i + 3]) == PURPLE
            if purple and not inside:
                runs.append([y, y])
            if purple:
                runs[-1][1] = y
            inside = purple
        return runs

    def buttons(self, x, top, bottom):
        """The middle rows of the purple buttons crossing column `x`."""
        return [(a + b) // 2 for a, b in self.purple_runs(x, top, bottom) if b - a >= 10]

    def field(self, index):
        """A row inside the text field above the `index`th thin purple underline."""
        lines = [a for a, b in self.purple_runs(250, 60, 500) if b - a < 4]
        if len(lines) <= index:
            raise JourneyError(f"no text field {index} (underlines at {lines})")
        return lines[index] - 14

    def showing(self, screen):
        if screen == "home":
            # The OTP screen: no menu button at the top left, two purple buttons (Generate OTP,
            # Log out) one above the other; the PIN setup has one.
            return (self.colours([(28, 27)])[(28, 27)] == WHITE
                    and len(self.buttons(70, 250, 600)) == 2)
        wanted = SCREENS[screen]
        found = self.colours(wanted.keys())
        return all(c is None or found[p] == c for p, c in wanted.items())

    def dialog_shown(self):
        """A dialog's veil (black at 54 %) is up: far from the dialog's card, the screen is much
        darker than under the progress overlay's veil (black at 10 %), which is grey too."""
        image = self.grab()
        x, y = DIALOG_POINT
        i = (y * WIDTH + x) * 3
        return max(image[i:i + 3]) < 170

    def wait_screen(self, screen, timeout=STEP_TIMEOUT):
        print(f"wine-journey: waiting for the {screen} screen", flush=True)
        try:
            wait_for(f"the {screen} screen", lambda: self.showing(screen), timeout)
        except JourneyError:
            if screen in SCREENS:
                print(f"wine-journey: seen {self.colours(SCREENS[screen].keys())}", flush=True)
            self.grab(os.path.join(self.out, f"unexpected-{screen}.png"))
            raise

    def wait_still(self, limit=5.0):
        """Until two pictures a moment apart are equal (animations and carets settle)."""
        last = self.grab()
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            time.sleep(0.4)
            now = self.grab()
            if now == last:
                return
            last = now

    def click(self, x, y):
        ox, oy = self.client_origin()
        run(["xdotool", "mousemove", "--sync", str(ox + x), str(oy + y), "click", "1"])

    def focus(self):
        # The window manager hands the active window the keyboard; X keys go to the focused one.
        run(["xdotool", "windowactivate", "--sync", self.window])

    def type(self, text):
        self.focus()
        run(["xdotool", "type", "--delay", "80", text])

    def key(self, *keys):
        self.focus()
        run(["xdotool", "key", "--delay", "80", *keys])

    def save(self, out, name):
        if out is None:
            return
        self.wait_still()
        self.grab(os.path.join(out, name + ".png"))

    def close(self):
        """Closes the window as a person does (Alt+F4) and waits for the program to end."""
        run(["xdotool", "windowfocus", "--sync", self.window])
        self.key("alt+F4")
        try:
            code = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise JourneyError("the program did not end after its window was closed")
        if code != 0:
            raise JourneyError(f"the program ended with {code}")


def enrol(program, bank, out, foreign_pin=False):
    """From the landing screen to the login screen: activation with a code from the bank's portal
    and a new PIN. Answers the serial number, or None when the activation was refused (as it must
    be with foreign_pin). Pictures go to `out` when it is given."""
    program.click(250, program.buttons(70, 450, HEIGHT)[0])  # Get Started

    # Activation: the program copies the serial number; the portal turns it into a code.
    serial = wait_for("the serial number on the clipboard",
                      lambda: (lambda t: t if re.fullmatch(r"\d{10}", t) else None)(clipboard()))
    print(f"wine-journey: serial number {serial}", flush=True)
    program.wait_screen("activation")
    code = bank.call("POST", "ssp/register", {"serial": serial})["activationCode"]
    program.click(250, program.field(1))  # the activation code's field
    program.type(code)
    program.save(out, "02-activation-code")
    program.key("Return")

    if foreign_pin:
        # The pinned certificate is another CA's: the program must not reach the bank although
        # the system store of the prefix trusts the bank's CA.
        # The refusal shows as a dialog over a dimmed screen (the activation was sent).
        wait_for("the refusal's dialog", program.dialog_shown, timeout=30)
        time.sleep(2)
        if bank.requests_to("Activate"):
            raise JourneyError("the activation reached the bank through a CA that is not pinned")
        program.save(out, "pin-refused")
        print("wine-journey: the activation was refused (the bank's CA is not the pinned one)",
              flush=True)
        return None

    # PIN setup, once the bank has the activation.
    wait_for("the activation at the bank", lambda: bank.requests_to("Activate"))
    program.wait_screen("set-pin")
    activations = bank.requests_to("Activate")
    if not activations or serial not in json.dumps(activations[-1]):
        raise JourneyError(f"the bank did not get the serial number {serial}")
    program.click(250, program.field(0))  # the new PIN
    program.type(PIN)
    program.key("Tab")
    program.type(PIN)
    program.save(out, "03-set-pin")
    program.key("Return")
    return serial


SERIAL_ROW = (60, 135, 200, 30)  # the serial number on the login screen


def log_in(program, out, picture="04-login"):
    """On the login screen: answers its serial number row (pixels) and sends the PIN."""
    program.wait_screen("login")
    program.save(out, picture)
    shown_serial = crop(program.grab(), SERIAL_ROW)
    program.click(250, program.field(1))  # the PIN
    program.type(PIN)
    program.key("Return")
    return shown_serial


def generate_otp(program, bank, serial, out, picture="05-otp"):
    """On the home screen: one OTP from the clipboard, which the bank's check must accept."""
    program.wait_screen("home")
    program.click(250, program.buttons(70, 250, 600)[0])  # Generate OTP
    otp = wait_for("an OTP on the clipboard",
                   lambda: (lambda t: t if re.fullmatch(r"[0-9A-Za-z]{8}", t) else None)(
                       clipboard()))
    program.save(out, picture)
    if not bank.call("POST", "ib/check", {"serial": serial, "otp": otp}).get("valid"):
        raise JourneyError(f"the bank did not accept the OTP {otp}")
    print("wine-journey: the bank accepted the OTP", flush=True)
    return otp


def journey(options):
    bank = Bank(options.bank_url, options.bank_data)
    first_start_env = {}
    if options.first_start_openssl_conf:
        first_start_env["OPENSSL_CONF"] = options.first_start_openssl_conf
    program = Program(options.wine, options.program, options.logs, options.out,
                      first_start_env=first_start_env)
    out = options.out
    program.start()

    program.wait_screen("landing")
    program.save(out, "01-landing")
    if options.start_only:
        program.close()
        print("wine-journey: the program reached its first screen and closed", flush=True)
        return
    serial = enrol(program, bank, out, foreign_pin=options.foreign_pin)
    if serial is None:
        program.close()
        return
    shown_serial = log_in(program, out)
    generate_otp(program, bank, serial, out)

    # Minimising the host's window pauses the application: restored, it shows the login screen.
    run(["xdotool", "windowminimize", "--sync", program.window])
    time.sleep(2)
    run(["xdotool", "windowmap", "--sync", program.window])
    run(["xdotool", "windowactivate", "--sync", program.window])
    program.wait_screen("login", timeout=30)
    print("wine-journey: minimising paused the application (login screen after restore)",
          flush=True)

    # Restart: the login screen shows the same serial number (the key file and the box kept it).
    program.close()
    program.start()
    program.wait_screen("login")
    program.save(out, "06-login-after-restart")
    if crop(program.grab(), SERIAL_ROW) != shown_serial:
        raise JourneyError("after the restart the login screen shows another serial number")
    program.close()
    print("wine-journey: after the restart the login screen shows the same serial number",
          flush=True)


def crop(image, box):
    x, y, w, h = box
    return b"".join(image[((y + r) * WIDTH + x) * 3:((y + r) * WIDTH + x + w) * 3] for r in range(h))


def main():
    parser = journey_support.wine_driver_arguments(__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--foreign-pin", action="store_true")
    parser.add_argument("--start-only", action="store_true")
    # A planted OpenSSL configuration the first start is pointed at (the second start reads the
    # default places, where more are planted): scripts/test/journey/wine.sh checks no DLL was loaded.
    parser.add_argument("--first-start-openssl-conf")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    try:
        journey(options)
    except (JourneyError, subprocess.TimeoutExpired) as e:
        print(f"wine-journey: FAILED: {e}", file=sys.stderr, flush=True)
        return 1
    print("wine-journey: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
