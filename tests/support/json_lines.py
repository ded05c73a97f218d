# SPDX-License-Identifier: Apache-2.0
"""What every check of the tools' JSON lines shares: the schema, checked
itself, and each line read as JSON and validated, its faults said with where
the line came from."""
import json

from jsonschema import Draft202012Validator


def validator(schema_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    return Draft202012Validator(schema)


def check_lines(validator, lines, where):
    """Validates each line; where(number) names a line in a fault.

    Returns (the objects read, the faults as text)."""
    objects, faults = [], []
    for number, line in enumerate(lines, 1):
        try:
            obj = json.loads(line)
        except json.JSONDecodeError as e:
            faults.append(f"{where(number)}: not JSON: {e}: {line[:200]}")
            continue
        for error in validator.iter_errors(obj):
            faults.append(f"{where(number)}: {error.message}: {line[:300]}")
        objects.append(obj)
    return objects, faults
