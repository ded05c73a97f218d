#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Interrupts a run of erspan-sim whose output goes to a file, in a long
tick, with SIGINT and with SIGTERM, and checks that the file keeps what was
told (the failed expectation before the tick), says that the run was
interrupted and ends with a summary that says so too, and that the exit status is 128 + the
signal. Bounded: each run is waited for at most 20 seconds.

The --json run's lines are checked against the schema too.

usage: interrupt_check.py TOOL SCENARIO SCHEMA
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from json_lines import check_lines, validator  # noqa: E402


def wait_for(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open(path, encoding="utf-8") as f:
            if text in f.read():
                return True
        time.sleep(0.05)
    return False


def schema_errors(text, schema_path):
    _, faults = check_lines(validator(schema_path), text.splitlines(), lambda n: f"line {n}")
    return faults


def check(tool, scenario, sig, extra, schema_path):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        out_path = os.path.join(work, "out")
        with open(out_path, "w", encoding="utf-8") as out:
            run = subprocess.Popen([tool, *extra, scenario], stdout=out, stderr=subprocess.STDOUT)
        try:
            if not wait_for(out_path, "tick 1000000000", 20):
                failures.append("the tick's statement never reached the file")
            run.send_signal(sig)
            code = run.wait(timeout=20)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        with open(out_path, encoding="utf-8") as f:
            text = f.read()
    name = signal.Signals(sig).name
    if code != 128 + sig:
        failures.append(f"exit status {code}, wanted {128 + sig}")
    wanted = ["expected record (0,7) on main out 9, found 3", f"interrupted by {name}",
              "1 failed, interrupted"] if not extra else \
             ['"event":"interrupted"', f'"signal":"{name}"', '"event":"summary"',
              '"interrupted":true']
    for w in wanted:
        if w not in text:
            failures.append(f"no {w!r} in the output")
    if "never reached" in text:
        failures.append("statements after the interrupted one ran")
    if extra:
        failures.extend(schema_errors(text, schema_path))
    for f in failures:
        print(f"{name} {' '.join(extra)}: {f}\n{text[-2000:]}")
    return not failures


def main():
    tool, scenario, schema_path = sys.argv[1:]
    ok = all([check(tool, scenario, signal.SIGINT, [], schema_path),
              check(tool, scenario, signal.SIGTERM, [], schema_path),
              check(tool, scenario, signal.SIGINT, ["--json"], schema_path)])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
