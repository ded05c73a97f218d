#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs erspan-sim --json, plain and with --trace, on scenario files and checks
every line it prints against the schema of its JSON lines.

usage: check_json.py TOOL SCHEMA FILE...
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from json_lines import check_lines, validator  # noqa: E402


def main():
    tool, schema_path, *files = sys.argv[1:]
    schema = validator(schema_path)
    checked = 0
    failures = 0
    events = set()
    for path in files:
        for extra in ([], ["--trace"]):
            run = subprocess.run([tool, "--json", *extra, path], capture_output=True, timeout=120)
            if run.returncode not in (0, 1, 2):
                print(f"{path} {extra}: exit status {run.returncode}")
                failures += 1
            text = run.stdout.decode("utf-8")  # invalid UTF-8 fails here
            objects, faults = check_lines(schema, text.splitlines(),
                                          lambda n: f"{path} {extra} line {n}")
            for fault in faults:
                print(fault)
            failures += len(faults)
            events.update(obj.get("event") for obj in objects)
            checked += len(objects)
    print(f"{checked} lines checked, events: {', '.join(sorted(map(str, events)))}")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
