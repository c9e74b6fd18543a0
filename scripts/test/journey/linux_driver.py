#!/usr/bin/python3
"""Drives a running quelmor through a customer's whole journey (scripts/test/journey/linux.sh starts it).

The whole journey is done with the keyboard alone, as a customer who uses no mouse would: real X
key events (xdotool: Tab to a control, Space or Enter to press it, typing). Each Tab step is
followed on the accessibility bus (AT-SPI), the order in which the controls take the focus is
checked, and every control the journey presses shows its focus on screen (its pixels change when
it takes the focus). The values a customer must read (serial number, one-time password, time
left, version) are read from the accessibility tree, as a screen reader reads them, and compared
with the clipboard and the bank; the bank is asked with curl. Each screen is recognised by the
accessible names the program shows: a step waits, by polling, until the names of the next screen
are showing and those of the last one are gone, then saves a screenshot of the window and checks
the picture (window size, not blank). Any step that does not reach its screen in time fails the
run with a list of what was showing instead.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

from journey_support import Bank, JourneyError, clipboard, run, wait_for

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STEP_TIMEOUT = 60.0  # seconds; generous for a loaded two-core machine
WINDOW_SIZE = (500, 700)
SIGN_CYCLE = 2.4  # seconds: one drawing of a dialog's error or question sign
PIN = "470815"
WRONG_PIN = "470851"  # a customer's typo: refused by the bank, shown in an error dialog


class Program:
    """The program's window as X and the accessibility bus see it."""

    def __init__(self, pid):
        self.pid = pid
        self.window = None
        self.app = None

    def alive(self):
        try:
            os.kill(self.pid, 0)
            return True
        except OSError:
            return False

    def find_window(self):
        def probe():
            if not self.alive():
                raise JourneyError("the program exited during start-up")
            done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid),
                                   "--name", "^Di Verar$"], capture_output=True, text=True)
            ids = done.stdout.split()
            return ids[0] if ids else None

        self.window = wait_for("the program's window", probe)
        return self.window

    def find_app(self):
        def probe():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == self.pid:
                    return app
            return None

        self.app = wait_for("the program on the accessibility bus", probe)

    def showing(self):
        """Every showing accessible: (role, name, text, (x, y, w, h), enabled, description,
        focused) in tree order."""
        self.app.clear_cache()
        found = []

        def visit(node, depth):
            if node is None or depth > 40:
                return
            try:
                states = node.get_state_set()
                if not states.contains(Atspi.StateType.SHOWING):
                    return
                name = node.get_name() or ""
                role = node.get_role_name() or ""
                text = ""
                if "Text" in node.get_interfaces():
                    text = Atspi.Text.get_text(node, 0, -1) or ""
                box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
                enabled = states.contains(Atspi.StateType.ENABLED)
                focused = states.contains(Atspi.StateType.FOCUSED)
                description = node.get_description() or ""
                found.append((role, name, text, (box.x, box.y, box.width, box.height), enabled,
                              description, focused))
                for i in range(node.get_child_count()):
                    visit(node.get_child_at_index(i), depth + 1)
            except gi.repository.GLib.Error:
                return  # the widget went away while we looked

        for i in range(self.app.get_child_count()):
            visit(self.app.get_child_at_index(i), 0)
        return found

    def describe(self):
        return "Showing: " + "; ".join(
            f"{r} '{n}'" + (f" [{t}]" if t and t != n else "") + ("" if e else " (disabled)")
            + (" (focused)" if f else "")
            for r, n, t, _, e, _, f in self.showing())

    def named(self, name, role=None):
        for node in self.showing():
            if node[1] == name and (role is None or node[0] == role):
                return node
        return None

    def wait_screen(self, title, present, absent=(), timeout=STEP_TIMEOUT):
        """Waits until every name in present shows and none in absent does."""
        def probe():
            if not self.alive():
                raise JourneyError(f"the program exited before showing {title}")
            names = {node[1] for node in self.showing()}
            return all(p in names for p in present) and not any(a in names for a in absent)

        wait_for(f"the {title} ({', '.join(present)})", probe, timeout, self.describe)
        print(f"walkthrough: {title}: {', '.join(present)}", flush=True)

    def settled(self, name, role=None):
        """The accessible's box once it stopped moving (side menu and dialogs slide in)."""
        last = [None]

        def probe():
            node = self.named(name, role)
            box = node[3] if node else None
            stable = box is not None and box == last[0] and box[2] > 0 and box[3] > 0
            last[0] = box
            return box if stable else None

        return wait_for(f"'{name}' to settle", probe, describe=self.describe)

    def wait_enabled(self, name, enabled=True, role="push button"):
        def probe():
            node = self.named(name, role)
            return node is not None and node[4] == enabled

        state = "enabled" if enabled else "disabled"
        wait_for(f"'{name}' to be {state}", probe, describe=self.describe)
        print(f"walkthrough:   '{name}' is {state}", flush=True)

    def focused(self):
        """The accessible that has the keyboard focus, or None."""
        for node in self.showing():
            if node[6]:
                return node
        return None

    def value(self, purpose, pattern, role="label"):
        """A value as a screen reader reads it: the name of the accessible whose description
        begins with `purpose`, once it matches `pattern`."""
        def probe():
            for node in self.showing():
                if node[0] == role and node[5].startswith(purpose):
                    if re.fullmatch(pattern, node[1]):
                        return node[1]
            return None

        return wait_for(f"a value described as '{purpose}' matching {pattern}", probe,
                        describe=self.describe)

    def tab_to(self, name, role=None, limit=16):
        """Presses Tab until the named control has the focus; returns the names that took the
        focus on the way (the Tab order), ending with this one."""
        order = []
        for _ in range(limit + 1):
            node = self.focused()
            if node is not None and node[1] == name and (role is None or node[0] == role):
                order.append(name)
                print(f"walkthrough:   Tab order to '{name}': {' > '.join(order)}", flush=True)
                return order
            if node is not None:
                order.append(node[1] or node[0])
            before = node
            self.key("Tab")
            wait_for("the focus to move on Tab",
                     lambda: (lambda now: now is not None and now != before)(self.focused()),
                     timeout=10, describe=self.describe)
        raise JourneyError(f"Tab never reached '{name}' ({' > '.join(order)}). "
                           + self.describe())

    def press(self, name, role=None, key="space"):
        """Tabs to a control, checks that its focus is visible, then presses it with a key."""
        self.tab_to(name, role)
        self.check_focus_visible(name, role)
        self.key(key)

    def check_tab_order(self, screen, expected):
        """One full round of Tab on the screen: the names in `expected` take the focus in this
        order (other controls may come between them)."""
        if self.focused() is None:
            self.key("Tab")
            wait_for("a control to take the focus", self.focused, timeout=10,
                     describe=self.describe)
        cycle = self.tab_cycle()
        # Rotate so that the round starts at the first expected control.
        if expected[0] in cycle:
            start = cycle.index(expected[0])
            cycle = cycle[start:] + cycle[:start]
        positions = [cycle.index(n) if n in cycle else -1 for n in expected]
        if -1 in positions or positions != sorted(positions):
            raise JourneyError(f"{screen}: Tab goes {' > '.join(cycle)}, not "
                               f"{' > '.join(expected)}")
        print(f"walkthrough:   {screen}: Tab order {' > '.join(cycle)}", flush=True)

    def tab_cycle(self, limit=16):
        """The names that take the focus, one Tab after the other, starting at the focused one
        and ending before it comes round again."""
        start = self.focused()
        cycle = [start[1]] if start else []
        for _ in range(limit):
            before = self.focused()
            self.key("Tab")
            wait_for("the focus to move on Tab",
                     lambda: (lambda now: now is not None and now != before)(self.focused()),
                     timeout=10, describe=self.describe)
            now = self.focused()
            if start is not None and now[1] == start[1] and now[3] == start[3]:
                return cycle
            cycle.append(now[1])
        return cycle

    def check_focus_visible(self, name, role=None):
        """The focused control looks different from when it had no focus: the focus moves away
        with Shift+Tab and back with Tab, and the control's pixels are compared."""
        node = self.named(name, role)
        if node is None or not node[6]:
            raise JourneyError(f"'{name}' does not have the focus. " + self.describe())
        box = node[3]
        focused_pixels = self.pixels(box)
        self.key("shift+Tab")
        try:
            wait_for(f"the focus to leave '{name}'",
                     lambda: not (self.named(name, role) or (0,) * 7)[6], timeout=3)
        except JourneyError:
            # A dialog's only button keeps the focus: there is no unfocused look to compare.
            print(f"walkthrough:   '{name}' is the only control that takes the focus here",
                  flush=True)
            return
        unfocused_pixels = self.pixels(box)
        self.key("Tab")
        wait_for(f"the focus to come back to '{name}'",
                 lambda: (self.named(name, role) or (0,) * 7)[6], timeout=10,
                 describe=self.describe)
        if focused_pixels == unfocused_pixels:
            raise JourneyError(f"the keyboard focus on '{name}' is not visible")
        print(f"walkthrough:   the focus on '{name}' is visible", flush=True)

    def origin(self):
        """The window's top left corner on the screen."""
        geometry = run(["xdotool", "getwindowgeometry", self.window])
        return tuple(int(v) for v in re.search(r"Position: (\d+),(\d+)", geometry).groups())

    def pixels(self, box):
        """The raw pixels of a screen box inside the window."""
        x, y, w, h = box
        wx, wy = self.origin()
        done = subprocess.run(["import", "-window", self.window, "-crop",
                               f"{w}x{h}+{x - wx}+{y - wy}", "rgb:-"], capture_output=True,
                              timeout=60)
        if done.returncode != 0 or not done.stdout:
            raise JourneyError(f"could not grab {box}: {done.stderr.decode().strip()}")
        return done.stdout

    def focus(self):
        run(["xdotool", "windowfocus", "--sync", self.window])

    def type(self, text):
        self.focus()
        run(["xdotool", "type", "--delay", "60", text])

    def key(self, *keys):
        self.focus()
        run(["xdotool", "key", "--delay", "60", *keys])


class Screens:
    """Saves the window's picture for each screen and checks it is a real one."""

    def __init__(self, out_dir, program):
        self.out_dir = out_dir
        self.program = program
        self.count = 0
        for old in os.listdir(out_dir):
            if re.fullmatch(r"\d\d-[a-z0-9-]+\.png", old):
                os.remove(os.path.join(out_dir, old))

    def grab(self):
        done = subprocess.run(["import", "-window", self.program.window, "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=60)
        return done.stdout if done.returncode == 0 else None

    def wait_still(self, limit=5.0):
        """Waits until two grabs in a row are the same picture, so that slides and fades are
        finished. A screen that keeps changing (a countdown ticking at the wrong moment) is
        taken as it is after the limit."""
        deadline = time.monotonic() + limit
        last = self.grab()
        while time.monotonic() < deadline:
            time.sleep(0.4)
            current = self.grab()
            if current is not None and current == last:
                return
            last = current

    @staticmethod
    def contrast(rgb, box):
        """Grey-level spread of a box (window coordinates) of a raw RGB frame of the window."""
        x, y, w, h = box
        row = WINDOW_SIZE[0] * 3
        grey = []
        for line in range(max(y, 0), min(y + h, WINDOW_SIZE[1])):
            start = line * row + max(x, 0) * 3
            pixels = rgb[start:line * row + min(x + w, WINDOW_SIZE[0]) * 3]
            grey.extend(sum(pixels[i:i + 3]) for i in range(0, len(pixels) - 2, 3))
        return statistics.pstdev(grey) if len(grey) > 1 else 0.0

    def save(self, name, sign_above=None):
        """Saves the window as NN-name.png. A dialog's sign draws itself over and over above its
        title (sign_above: the title's name): of the frames of one drawing, the one where the
        sign has the most contrast, fully drawn, is kept."""
        self.count += 1
        path = os.path.join(self.out_dir, f"{self.count:02d}-{name}.png")
        if sign_above:
            x, y, w, _ = self.program.settled(sign_above, "label")
            wx, wy = self.program.origin()
            centre = x - wx + w // 2
            sign = (centre - 45, y - wy - 95, 90, 90)
            frames = []
            deadline = time.monotonic() + SIGN_CYCLE + 0.4
            while time.monotonic() < deadline or not frames:
                frame = self.grab()
                if frame and len(frame) == WINDOW_SIZE[0] * WINDOW_SIZE[1] * 3:
                    frames.append(frame)
            best = max(frames, key=lambda frame: self.contrast(frame, sign))
            size = f"{WINDOW_SIZE[0]}x{WINDOW_SIZE[1]}"
            done = subprocess.run(["convert", "-size", size, "-depth", "8", "rgb:-", "-strip",
                                   "png:" + path], input=best, capture_output=True, timeout=60)
            if done.returncode != 0:
                raise JourneyError(f"could not save {path}: {done.stderr.decode().strip()}")
        else:
            self.wait_still()
            run(["import", "-window", self.program.window, "-strip", "png:" + path])
        size = run(["identify", "-format", "%w %h", path]).split()
        if tuple(int(v) for v in size) != WINDOW_SIZE:
            raise JourneyError(f"{path} is {size[0]}x{size[1]}, not the window's 500x700")
        spread = float(run(["convert", path, "-colorspace", "Gray", "-format",
                            "%[fx:standard_deviation]", "info:"]))
        if spread < 0.02:
            raise JourneyError(f"{path} is blank (grey-level spread {spread:.4f})")
        print(f"walkthrough: saved {path}", flush=True)


def journey(options):
    bank = Bank(options.bank_url, options.bank_data)
    program = Program(options.program_pid)
    program.find_window()
    program.find_app()
    # The pointer rests outside the window: nothing shows hover, only the keyboard is used.
    run(["xdotool", "mousemove", "--sync", "0", "0"])
    program.focus()
    screens = Screens(options.out, program)
    secrets = {"pin": PIN, "wrongPin": WRONG_PIN}

    # Landing.
    program.wait_screen("landing screen", ["Norvane Multi-Factor Authentication", "Get Started"])
    screens.save("landing")
    program.press("Get Started")

    # Activation: the serial number is read as a screen reader reads it, and is the one the
    # program copied; the portal turns it into a code.
    program.wait_screen("activation screen", ["Serial Number", "Activation Code", "Next"],
                        absent=["Get Started"])
    program.wait_enabled("Next", False)
    serial = program.value("Serial Number", r"\d{10}")
    copied = wait_for("the serial number on the clipboard",
                      lambda: (lambda t: t if re.fullmatch(r"\d{10}", t) else None)(clipboard()))
    if copied != serial:
        raise JourneyError(f"the screen reader reads serial number {serial}, the clipboard "
                           f"holds {copied}")
    print(f"walkthrough: serial number {serial} (accessibility tree and clipboard)", flush=True)
    program.check_tab_order("activation screen",
                            [serial, "Activation Code", "Reactivate", "Back"])
    screens.save("activation")
    code = bank.call("POST", "ssp/register", {"serial": serial})["activationCode"]
    secrets["activationCode"] = code
    program.tab_to("Activation Code")
    program.type(code)
    wait_for("the typed activation code", lambda: code in program.named("Activation Code")[2],
             describe=program.describe)
    program.wait_enabled("Next")
    screens.save("activation-code")
    program.key("Return")

    # PIN setup: the PIN, Tab, its confirmation, Enter.
    program.wait_screen("PIN setup screen", ["Set PIN", "Confirm"], absent=["Activation Code"])
    activations = [json.loads(r["plaintext"]) for r in bank.call("GET", "devbank/requests",
                                                                 control=True)
                   if r.get("path", "").endswith("Activate")]
    if not activations or serial not in json.dumps(activations[-1]):
        raise JourneyError(f"the bank did not get the serial number {serial}: {activations}")
    screens.save("set-pin")
    program.wait_enabled("Confirm", False)
    program.tab_to("Enter your PIN", "password text")
    program.type(PIN)
    program.key("Tab")
    program.type(PIN)
    program.wait_enabled("Confirm")
    screens.save("set-pin-filled")
    program.key("Return")

    # Login: the serial number and the version are read from the accessibility tree.
    program.wait_screen("login screen", ["Log In", "PIN", "Open menu"], absent=["Confirm"])
    program.wait_enabled("Log In", False)
    shown = program.named("Serial Number", "text")
    if shown is None or shown[2] != serial:
        raise JourneyError(f"the login screen does not show the serial number {serial}: "
                           + program.describe())
    version = program.value("The version", r"Norvane PC Token version \d+(\.\d+)*")
    print(f"walkthrough: login screen reads serial {shown[2]}, '{version}'", flush=True)
    screens.save("login")
    program.check_tab_order("login screen", ["Open menu", "PIN"])
    # A mistyped PIN first: the bank refuses it and the program says so.
    program.tab_to("PIN", "password text")
    program.type(WRONG_PIN)
    program.wait_enabled("Log In")
    program.key("Return")
    program.wait_screen("login refusal", ["Request failed", "Close"])
    program.settled("Close")
    screens.save("login-refused", sign_above="Request failed")
    program.press("Close")
    program.wait_screen("login screen", ["Log In", "PIN"], absent=["Request failed"])

    program.tab_to("PIN", "password text")
    program.key("ctrl+a", "BackSpace")
    program.type(PIN)
    program.wait_enabled("Log In")
    screens.save("login-pin")
    program.key("Return")
    store_keys = {run([options.store_key_reader]).strip()}

    # Home: one OTP, read as a screen reader reads it, checked against the clipboard and at the
    # bank; the time left counts down in the accessibility tree too.
    program.wait_screen("home screen", ["Generate OTP", "Log out"], absent=["Log In"])
    program.value("One time password", r"\*{8}")
    program.value("Time left", r"00:00")
    screens.save("home")
    program.press("Generate OTP")
    otp = program.value("One time password", r"[0-9A-Za-z]{8}")
    copied = wait_for("an OTP on the clipboard",
                      lambda: (lambda t: t if re.fullmatch(r"[0-9A-Za-z]{8}", t) else None)(
                          clipboard()))
    if copied != otp:
        raise JourneyError(f"the screen reader reads OTP {otp}, the clipboard holds {copied}")
    program.wait_enabled("Generate OTP", False)  # one password at a time
    focused = program.focused()
    if focused is None or focused[1] != otp:
        raise JourneyError("the focus is not on the new password: " + program.describe())
    first = program.value("Time left", r"\d\d:\d\d")
    wait_for("the time left to count down",
             lambda: (lambda now: now if now < first else None)(
                 program.value("Time left", r"\d\d:\d\d")), timeout=10)
    secrets["otp"] = otp
    print(f"walkthrough: OTP {otp} ({len(otp)} characters), time left {first}, focus on it",
          flush=True)
    program.check_focus_visible(otp)
    program.check_tab_order("home screen", [otp, "Log out"])
    screens.save("otp")
    if not bank.call("POST", "ib/check", {"serial": serial, "otp": otp}).get("valid"):
        raise JourneyError(f"the bank did not accept the OTP {otp}")
    print("walkthrough: the bank accepted the OTP", flush=True)
    for request in bank.call("GET", "devbank/requests", control=True):
        bearer = (request.get("authorization") or "")
        if bearer.startswith("Bearer "):
            secrets["authCode"] = bearer[len("Bearer "):]
    if "authCode" not in secrets:
        raise JourneyError("the bank saw no GenerateOtp request with an auth code")

    # Log out, then reactivate from the side menu.
    program.press("Log out", "push button")
    program.wait_screen("login screen", ["Log In", "PIN", "Open menu"], absent=["Log out"])
    program.press("Open menu", key="Return")
    program.wait_screen("side menu", ["Open Self service Portal", "Open Internet Banking", "More"])
    program.settled("More")
    screens.save("side-menu")
    program.press("More", key="Return")
    program.wait_screen("side menu with More open", ["Reactivate"])
    program.settled("Reactivate")
    screens.save("side-menu-more")
    program.press("Reactivate", key="Return")
    program.wait_screen("reactivation question", ["Confirm Reactivation", "Yes", "NO"])
    program.settled("Yes")
    screens.save("reactivate-question", sign_above="Confirm Reactivation")
    program.press("Yes")
    program.wait_screen("landing screen", ["Get Started"], absent=["Log In", "Yes"])
    screens.save("landing-again")

    if options.secrets_file:
        store_keys.add(run([options.store_key_reader]).strip())
        secrets["storeKeys"] = sorted(store_keys)
        assets = os.environ["QUELMOR_ASSET_DIR"]
        with open(os.path.join(assets, "assets", "info.txt"), encoding="utf-8") as f:
            secrets["sharedSecrets"] = f.read().split("---")
        secrets["serial"] = serial  # not a secret; kept so the log check can tell it apart
        with open(options.secrets_file, "w", encoding="utf-8") as f:
            json.dump(secrets, f)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True)
    parser.add_argument("--bank-url", required=True)
    parser.add_argument("--bank-data", required=True)
    parser.add_argument("--program-pid", type=int, required=True)
    parser.add_argument("--store-key-reader", required=True)
    parser.add_argument("--secrets-file")
    options = parser.parse_args()
    Atspi.init()
    try:
        journey(options)
    except (JourneyError, subprocess.TimeoutExpired) as e:
        print(f"walkthrough: FAILED: {e}", file=sys.stderr, flush=True)
        return 1
    print("walkthrough: the whole journey passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
