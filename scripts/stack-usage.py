#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Worst-case stack depth of every exported entry point of the library.

Builds the library for the 32-bit target as shipped (the i686 preset,
RelWithDebInfo = -O2 -g, which compiles the library objects with -fstack-usage
-fcallgraph-info=su), and once more unoptimised (-O0) for a reference column
that the budget does not judge. Reads the .su files (frame size of
every function) and the .ci files (VCG call graph, one per source file),
joins them into one call graph of the library's own functions, and for each
exported function takes the worst sum of frame sizes along any call chain.
Calls to imported services count 0 and end a chain; recursion would make the
depth unbounded and is flagged. Frames the compiler marks "dynamic" (bounded
or not) are starred in the chain.

Prints a Markdown table; exits 1 when an entry point exceeds the budget
(1024 bytes by default) or a frame is unbounded, after printing it.

  scripts/stack-usage.py [--budget BYTES] [--no-debug]
"""
import argparse
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIB = ROOT / "orch/src/erspan_cc"
API_HEADER = LIB / "include/erspan_api.h"

NODE = re.compile(r'node: \{ title: "((?:[^"\\]|\\.)*)" label: "((?:[^"\\]|\\.)*)"(?: shape : (\w+))? \}')
EDGE = re.compile(r'edge: \{ sourcename: "((?:[^"\\]|\\.)*)" targetname: "((?:[^"\\]|\\.)*)"')
FRAME = re.compile(r'\\n(\d+) bytes \(([^)]*)\)$')
EXPORT = re.compile(r'ERSPAN_EXPORT\s+[\w\s\*]+?\b(\w+)\s*\(')


def run(cmd, log):
    with open(log, "w") as out:
        return subprocess.run(cmd, cwd=ROOT, stdout=out, stderr=subprocess.STDOUT).returncode == 0


def build_i686(binary, extra):
    """The library objects of the i686 preset, configured into `binary`."""
    logs = ROOT / "build/stack"
    logs.mkdir(parents=True, exist_ok=True)
    name = binary.name
    if not run(["cmake", "--preset", "i686", "-B", str(binary)] + extra, logs / f"{name}-configure.log"):
        sys.exit(f"stack-usage: configure failed, see {logs / f'{name}-configure.log'}")
    if not run(["cmake", "--build", str(binary), "--target", "erspan_cc"], logs / f"{name}-build.log"):
        sys.exit(f"stack-usage: build failed, see {logs / f'{name}-build.log'}")
    return binary / "orch/src/erspan_cc"


def build_shipped():
    return build_i686(ROOT / "build/i686", []), "i686 preset"


def build_debug():
    return build_i686(ROOT / "build/stack/debug", ["-DCMAKE_BUILD_TYPE=Debug"])


class Graph:
    def __init__(self, objects_dir):
        self.frames = {}      # title -> (bytes, qualifiers)
        self.names = {}       # title -> readable name
        self.calls = {}       # title -> [callee titles], in call order
        self.imported = set()
        su = self.read_su(objects_dir)
        ci_files = sorted(pathlib.Path(objects_dir).rglob("*.ci"))
        if not ci_files:
            sys.exit(f"stack-usage: no .ci files under {objects_dir}")
        for ci in ci_files:
            self.read_ci(ci.read_text(), su)
        self.imported -= set(self.frames)

    @staticmethod
    def read_su(objects_dir):
        """(location, signature) -> (bytes, qualifiers) from every .su file."""
        entries = {}
        for path in sorted(pathlib.Path(objects_dir).rglob("*.su")):
            for line in path.read_text().splitlines():
                where, size, qualifiers = line.rsplit("\t", 2)
                match = re.match(r"(.*?:\d+:\d+):(.*)$", where)
                entries[(match.group(1), match.group(2))] = (int(size), qualifiers)
        return entries

    def read_ci(self, text, su):
        for title, label, shape in NODE.findall(text):
            parts = label.split("\\n")
            if shape == "ellipse" or not FRAME.search(label):
                self.imported.add(title)
                self.names.setdefault(title, title)
                continue
            signature, location = parts[0], parts[1]
            size_ci, qualifiers_ci = FRAME.search(label).groups()
            size, qualifiers = su.get((location, signature), (int(size_ci), qualifiers_ci))
            # An inline function defined in several files: keep its largest frame.
            if title not in self.frames or self.frames[title][0] < size:
                self.frames[title] = (size, qualifiers)
            self.names[title] = short_name(signature)
        for source, target in EDGE.findall(text):
            target = alias_target(target)
            callees = self.calls.setdefault(source, [])
            if target not in callees:
                callees.append(target)

    def worst(self, title, memo, active):
        """(depth, chain, recursive) of the deepest chain that starts at title."""
        if title not in self.frames:
            return 0, [], False
        if title in memo:
            return memo[title]
        if title in active:
            return 0, [title + " (recursion)"], True
        active.add(title)
        best_depth, best_chain, recursive = 0, [], False
        first_import = None
        for callee in self.calls.get(title, []):
            if callee not in self.frames:
                first_import = first_import or callee
                continue
            depth, chain, rec = self.worst(callee, memo, active)
            recursive = recursive or rec
            if depth > best_depth:
                best_depth, best_chain = depth, chain
        active.discard(title)
        if not best_chain and first_import:
            best_chain = [f"{first_import} (imported)"]
        result = (self.frames[title][0] + best_depth, [title] + best_chain, recursive)
        memo[title] = result
        return result

    def label(self, title):
        if title not in self.frames:
            return title
        name = self.names.get(title, title)
        size, qualifiers = self.frames[title]
        return f"{name}{'*' if 'dynamic' in qualifiers else ''} {size}"

    def find(self, exported):
        """The node of an exported (C linkage) function."""
        return exported if exported in self.frames else None


def alias_target(title):
    """A call bound inside the library names the local alias of the entry point
    ('<file>:ERSPAN_ArpRefresh.localalias'): it is the entry point's frame."""
    if title.endswith(".localalias"):
        return title[: -len(".localalias")].rsplit(":", 1)[-1]
    return title


def short_name(signature):
    """'uint32_t ERSPAN_GetOutPort(MirrorArp*, ...)' -> 'ERSPAN_GetOutPort'."""
    head = signature.split("(", 1)[0]
    name = head.split()[-1] if head.split() else head
    template = re.search(r"\[with (.*)\]$", signature)
    if template:
        name += "<" + template.group(1).split("=", 1)[-1].strip() + ">"
    return name.replace("{anonymous}::", "")


def exported_functions():
    names = EXPORT.findall(API_HEADER.read_text())
    return [n for n in names if n != "ERSPAN_EXPORT"]


def measure(graph, entries):
    rows = {}
    memo = {}
    for entry in entries:
        node = graph.find(entry)
        if node is None:
            sys.exit(f"stack-usage: {entry} is not in the call graph")
        rows[entry] = graph.worst(node, memo, set())
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--budget", type=int, default=1024)
    parser.add_argument("--no-debug", action="store_true", help="skip the unoptimised column")
    args = parser.parse_args()

    entries = exported_functions()
    shipped_dir, shipped_what = build_shipped()
    shipped = Graph(shipped_dir)
    rows = measure(shipped, entries)
    o2_rows = measure(Graph(build_debug()), entries) if not args.no_debug else None

    print(f"Worst stack depth per entry point, 32-bit build ({shipped_what}); "
          f"budget {args.budget} bytes.\n")
    header = "| Entry point | Worst depth (bytes) |"
    rule = "|---|---:|"
    if o2_rows:
        header += " unoptimised -O0, for reference (bytes) |"
        rule += "---:|"
    print(header + " Deepest chain (as shipped), frame bytes each |")
    print(rule + "---|")
    failed = False
    for entry in entries:
        depth, chain, recursive = rows[entry]
        over = depth > args.budget or recursive
        failed = failed or over
        mark = " **over budget**" if depth > args.budget else ""
        mark += " **recursion**" if recursive else ""
        line = f"| `{entry}` | {depth}{mark} |"
        if o2_rows:
            line += f" {o2_rows[entry][0]} |"
        print(line + " " + " → ".join(shipped.label(t) for t in chain) + " |")

    unbounded = sorted(shipped.label(t) for t, (_, q) in shipped.frames.items()
                       if "dynamic" in q and "bounded" not in q)
    worst_entry = max(entries, key=lambda e: rows[e][0])
    print(f"\nDeepest: `{worst_entry}` with {rows[worst_entry][0]} bytes. "
          "Frames marked * are \"dynamic,bounded\" in the .su files (bounded: the depth holds); "
          "imported services count 0.")
    if unbounded:
        failed = True
        print("Unbounded dynamic frames: " + ", ".join(unbounded))
    if failed:
        print(f"\nstack-usage: over the budget of {args.budget} bytes", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
