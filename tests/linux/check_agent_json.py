#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks every line of the given files against the schema of erspan-agent's
and erspanctl's JSON (docs/erspan-agent.schema.json).

usage: check_agent_json.py SCHEMA FILE...
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from json_lines import check_lines, validator  # noqa: E402


def main():
    schema_path, *files = sys.argv[1:]
    schema = validator(schema_path)
    checked = failures = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            objects, faults = check_lines(schema, f.read().splitlines(), lambda n: f"{path}:{n}")
        for fault in faults:
            print(fault)
        failures += len(faults)
        checked += len(objects)
    print(f"{checked} lines checked, {failures} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
