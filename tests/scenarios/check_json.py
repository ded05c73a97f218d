#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs erspan-sim --json, plain and with --trace, on scenario files and checks
every line it prints against the schema of its JSON lines.

usage: check_json.py TOOL SCHEMA FILE...
"""
import json
import subprocess
import sys

from jsonschema import Draft202012Validator


def main():
    tool, schema_path, *files = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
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
            for number, line in enumerate(text.splitlines(), 1):
                try:
                    obj = json.loads(line)
                except json.JSONDecodeError as e:
                    print(f"{path} {extra} line {number}: not JSON: {e}: {line[:200]}")
                    failures += 1
                    continue
                for error in validator.iter_errors(obj):
                    print(f"{path} {extra} line {number}: {error.message}: {line[:200]}")
                    failures += 1
                events.add(obj.get("event"))
                checked += 1
    print(f"{checked} lines checked, events: {', '.join(sorted(map(str, events)))}")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
