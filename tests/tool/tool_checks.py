"""What the checks of quelmor-tool share: running the tool, and counting the checks that failed.

The checks run as `SCRIPT QUELMOR_TOOL VECTORS_DIR`; `finish()` prints the count and exits 1 when
a check failed.
"""
import subprocess
import sys


class ToolChecks:
    def __init__(self, tool):
        self.tool = tool
        self.checked = 0
        self.failures = 0

    def run(self, args, stdin=b""):
        """Runs the tool with `args`; its exit code, standard output and standard error as text."""
        if isinstance(stdin, str):
            stdin = stdin.encode()
        p = subprocess.run([self.tool] + args, input=stdin, capture_output=True)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def check(self, name, ok, detail=""):
        self.checked += 1
        if not ok:
            self.failures += 1
            print(f"FAIL {name}: {detail}")

    def finish(self):
        print(f"{self.checked} checks, {self.failures} failures")
        sys.exit(1 if self.failures else 0)
