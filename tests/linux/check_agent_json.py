#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks every line of the given files against the schema of erspan-agent's
and erspanctl's JSON (docs/erspan-agent.schema.json).

usage: check_agent_json.py SCHEMA FILE...
"""
import json
import sys

from jsonschema import Draft202012Validator


def main():
    schema_path, *files = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    checked = failures = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                try:
                    obj = json.loads(line)
                except json.JSONDecodeError as e:
                    print(f"{path}:{number}: not JSON: {e}: {line[:200]}")
                    failures += 1
                    continue
                for error in validator.iter_errors(obj):
                    print(f"{path}:{number}: {error.message}: {line[:300]}")
                    failures += 1
                checked += 1
    print(f"{checked} lines checked, {failures} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
