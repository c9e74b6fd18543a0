#!/usr/bin/env python3
"""Drives the Windows program under Wine through a hostile network (scripts/test/journey/wine.sh
--faults puts tests/support/fault_proxy.py between the program and the development bank and
shortens the program's time limits in its .env). For Activate and for GenerateOtp, each fault
(a stall with the socket open, a JSON body 200,000 levels deep, and the others the proxy knows)
must bring the "Network Error" dialog within the time limit, with the program alive, nothing of
the request at the bank and the record store's files byte-identical; closing the dialog and trying again through a healthy network must
go on with the journey. Prints the table of cells with the time each took."""

import os
import json
import re
import socket
import sys
import time

import journey_support
from journey_support import Bank, JourneyError, clipboard
from wine_driver import HEIGHT, PIN, Program, wait_for



class Proxy:
    def __init__(self, control_port):
        self.control_port = control_port

    def mode(self, name):
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            s.sendall(f"mode {name}\n".encode())
            answer = s.makefile().readline().strip()
        if answer != "ok":
            raise JourneyError(f"the fault proxy refused mode {name}: {answer}")

    def command(self, line):
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            s.sendall(f"{line}\n".encode())
            return s.makefile().readline().strip()

    def stats(self):
        return json.loads(self.command("stats"))


def store_files(profile):
    """The record store's files as the program left them (the box and the protected key file)."""
    found = {}
    for name in ("Documents/user.box", "AppData/Roaming/Norvane/quelmor/protected_store.dat"):
        path = os.path.join(profile, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                found[name] = f.read()
    return found


def fault_cell(program, bank, proxy, call, fault, trigger, limit, table):
    """Sets the fault, starts the call, and waits for the "Network Error" dialog. The time counts
    from the key press or click that started the call (the end of `trigger`); the times at which
    the proxy saw the connection and the request are printed beside it."""
    proxy.mode(fault)
    proxy.command("clear")
    stored = store_files(program.profile)
    trigger()
    started = time.monotonic()
    wait_for(f"the Network Error dialog ({call}, {fault})", lambda: program.dialog_shown(),
             timeout=limit + 30)
    took = time.monotonic() - started
    if program.process.poll() is not None:
        raise JourneyError(f"the program ended during {call} / {fault}")
    seen = proxy.stats()

    def since(moment):
        return "-" if moment is None else f"{moment - started:5.1f} s"

    program.save(program.out, f"fault-{call}-{fault}")
    table.append((call, fault, took))
    print(f"wine-faults: {call:12} {fault:22} dialog after {took:5.1f} s (connection at "
          f"{since(seen['last_connection_at'])}, request read at "
          f"{since(seen['last_request_at'])})", flush=True)
    if took > limit:
        raise JourneyError(f"{call} / {fault}: the dialog took {took:.1f} s, more than {limit} s")
    if bank.requests_to(call):
        raise JourneyError(f"{call} / {fault}: the request reached the bank")
    if store_files(program.profile) != stored:
        raise JourneyError(f"{call} / {fault}: the record store changed")
    program.key("space")  # Close (it has the focus)
    wait_for("the dialog to close", lambda: not program.dialog_shown(), timeout=15)
    proxy.mode("healthy")


def faults(options):
    bank = Bank(options.bank_url, options.bank_data)
    proxy = Proxy(int(options.proxy_control))
    program = Program(options.wine, options.program, options.logs, options.out)
    program.profile = options.profile
    limit = float(options.limit)
    cells = options.faults.split(",")
    table = []
    program.start()
    program.wait_screen("landing")
    program.click(250, program.buttons(70, 450, HEIGHT)[0])  # Get Started
    serial = wait_for("the serial number on the clipboard",
                      lambda: (lambda t: t if re.fullmatch(r"\d{10}", t) else None)(clipboard()))
    program.wait_screen("activation")
    code = bank.call("POST", "ssp/register", {"serial": serial})["activationCode"]
    program.click(250, program.field(1))
    program.type(code)
    code_field = (250, program.field(1))

    def activate():
        # The busy overlay took the keyboard focus away: give it back to the code field first.
        program.click(*code_field)
        program.key("Return")

    for fault in cells:
        fault_cell(program, bank, proxy, "Activate", fault, activate, limit, table)
    activate()  # through the healthy network
    wait_for("the activation at the bank", lambda: bank.requests_to("Activate"))
    program.wait_screen("set-pin")
    program.click(250, program.field(0))
    program.type(PIN)
    program.key("Tab")
    program.type(PIN)
    program.key("Return")
    program.wait_screen("login")
    program.click(250, program.field(1))
    program.type(PIN)
    program.key("Return")
    program.wait_screen("home")
    if "Documents/user.box" not in store_files(program.profile):
        raise JourneyError(f"no record store in {program.profile}/Documents after the enrolment")
    generate = (250, program.buttons(70, 250, 600)[0])
    for fault in cells:
        fault_cell(program, bank, proxy, "GenerateOtp", fault, lambda: program.click(*generate),
                   limit, table)
    program.click(*generate)
    otp = wait_for("an OTP on the clipboard",
                   lambda: (lambda t: t if re.fullmatch(r"[0-9A-Za-z]{8}", t) else None)(
                       clipboard()))
    if not bank.call("POST", "ib/check", {"serial": serial, "otp": otp}).get("valid"):
        raise JourneyError(f"the bank did not accept the OTP {otp} after the faults")
    program.close()
    print("wine-faults: table (call, fault, seconds to the Network Error dialog)", flush=True)
    for call, fault, took in table:
        print(f"wine-faults:   {call:12} {fault:22} {took:5.1f}", flush=True)
    print("wine-faults: after every fault the healthy attempt went on (activation, PIN, login, "
          "an OTP the bank accepted)", flush=True)


def main():
    parser = journey_support.wine_driver_arguments(__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--proxy-control", required=True)
    parser.add_argument("--profile", required=True, help="the Wine profile folder of the customer")
    parser.add_argument("--limit", default="8", help="seconds a dialog may take")
    parser.add_argument("--faults", default="stall,deep,deep-small")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    try:
        faults(options)
    except JourneyError as e:
        print(f"wine-faults: FAILED: {e}", file=sys.stderr, flush=True)
        return 1
    print("wine-faults: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
