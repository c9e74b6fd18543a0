"""What both journey drivers (the Linux walkthrough and the Windows journey under Wine) share:
running a tool, waiting for a condition, reading the X clipboard and talking to the development
bank's portal and test controls."""

import argparse
import json
import os
import subprocess
import time

POLL = 0.25  # seconds between two looks at a condition


class JourneyError(Exception):
    pass


def run(args, stdin=None, timeout=60):
    done = subprocess.run(args, input=stdin, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise JourneyError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def wait_for(what, probe, timeout=60.0, describe=None):
    """Polls probe() until it returns something true; fails with describe() after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            detail = describe() if describe else ""
            raise JourneyError(f"timed out after {timeout:.0f} s waiting for {what}. {detail}")
        time.sleep(POLL)


def clipboard():
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                          text=True, timeout=20)
    return done.stdout if done.returncode == 0 else ""


class Bank:
    def __init__(self, url, data):
        self.url = url.rstrip("/") + "/"
        self.ca = os.path.join(data, "ca.pem")
        with open(os.path.join(data, "control-token"), encoding="utf-8") as f:
            self.token = f.read().strip()

    def call(self, method, path, body=None, control=False):
        args = ["curl", "-sS", "--fail-with-body", "--cacert", self.ca, "-X", method]
        if control:
            args += ["-H", f"X-Devbank-Token: {self.token}"]
        if body is not None:
            args += ["-H", "Content-Type: application/json", "--data-binary", "@-"]
        args.append(self.url + path)
        answer = run(args, stdin=json.dumps(body) if body is not None else None)
        return json.loads(answer)

    def requests_to(self, suffix):
        """The requests the bank's token service received whose path ends in suffix."""
        return [r for r in self.call("GET", "devbank/requests", control=True)
                if r.get("path", "").endswith(suffix)]


def wine_driver_arguments(description):
    """The options every Wine driver takes: where its pictures and logs go, the bank it talks to,
    the Wine it runs under and the program it drives."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("--out", "--bank-url", "--bank-data", "--wine", "--logs"):
        parser.add_argument(name, required=True)
    return parser
