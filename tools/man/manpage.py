#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Manual pages made from a command's own help, so that they cannot drift.

  manpage.py generate --template T.in --out PAGE --version V -- COMMAND [ARGS...]
  manpage.py check PAGE

generate runs COMMAND (a tool's --help, or `erspanctl help`), reads its
sections and fills the template's @SYNOPSIS@, @INTRO@, @OPTIONS@ and
@COMMANDS@ with them (@VERSION@ with V); the template holds what the help
does not say (exit status, files, examples). A line of the help that fits
none of the forms below fails the build rather than being left out.

Two help layouts are read:
  - CLI11's: intro lines, "Usage: PROG ...", then "Positionals:" and
    "Options:" with an entry at two spaces and its text after two or more
    spaces or on the lines below at a deeper indent;
  - erspanctl's: "erspanctl ...SYNOPSIS", option lines, "commands:" with a
    command's words padded to a column and its text after them, and a
    closing "exit status:" line (the template says it at length).

check renders PAGE with man (or groff where man is missing) and fails on
any warning.
"""
import os
import re
import shutil
import subprocess
import sys


class HelpError(Exception):
    pass


def roff_text(text):
    """Running text: backslashes escaped, `words` in bold."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"`([^`]+)`", lambda m: "\\fB" + m.group(1) + "\\fR", text)
    return text


def roff_line(text):
    """A line that must not start a request."""
    text = roff_text(text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff_usage(usage, keywords=True):
    """An option or command: options and keywords bold, arguments (capitals,
    brackets) italic, dashes as unbreakable minus signs. keywords False: the
    lower-case words after an option are plain text (CLI11's "in [1 - 9]")."""
    out = []
    for word in usage.split(" "):
        if not word:
            continue
        m = re.fullmatch(r"([\[(]*)(.*?)([\])|.]*)", word)
        lead, core, trail = m.group(1), m.group(2), m.group(3)
        if re.fullmatch(r"-[-\w]*(,-[-\w]+)*", core):
            core = ", ".join("\\fB" + w.replace("-", "\\-") + "\\fR" for w in core.split(","))
        elif re.search(r"[A-Z]", core) and not re.search(r"[a-z]", core):
            core = "\\fI" + roff_text(core).replace("-", "\\-") + "\\fR"
        elif keywords and re.search(r"[a-z]", core):
            core = "\\fB" + roff_text(core).replace("-", "\\-") + "\\fR"
        else:
            core = roff_text(core).replace("-", "\\-")
        out.append(lead + core + trail)
    return " ".join(out)


def roff_option(usage):
    """A CLI11 option ("--period UINT:UINT in [1 - 3600000]") or positional
    ("file TEXT": the name is the argument)."""
    if usage.startswith("-"):
        return roff_usage(usage, keywords=False)
    name, _, rest = usage.partition(" ")
    return "\\fI" + roff_text(name) + "\\fR" + (" " + roff_usage(rest, False) if rest else "")


def entries(lines, where):
    """Entries of a CLI11 section: [usage, text]."""
    found = []
    for line in lines:
        if not line.strip():
            continue
        if re.match(r"  \S", line):
            m = re.match(r"(\S.*?)\s{2,}(\S.*)$", line.strip())
            found.append([m.group(1), m.group(2)] if m else [line.strip(), ""])
        elif re.match(r"\s{3,}\S", line) and found:
            found[-1][1] = (found[-1][1] + " " + line.strip()).strip()
        else:
            raise HelpError(f"{where}: cannot read the line {line!r}")
    return found


def split_command(line):
    """A command row of erspanctl's table: (words with arguments, text).
    Words longer than their column run into the text with one space: the
    arguments end at the last word in capitals or in brackets."""
    body = line.strip()
    parts = re.split(r"\s{2,}", body, maxsplit=1)
    if len(parts) == 2:
        return parts[0], parts[1]
    tokens = body.split(" ")
    depth = 0
    last = -1
    for i, token in enumerate(tokens):
        depth += token.count("[") - token.count("]")
        bare = token.strip("[]|.")
        if depth == 0 and ("]" in token or (bare and re.fullmatch(r"[A-Z0-9|]+", bare))):
            last = i
    if last < 0 or last + 1 >= len(tokens):
        raise HelpError(f"commands: cannot tell the words from the text in {line!r}")
    return " ".join(tokens[: last + 1]), " ".join(tokens[last + 1 :])


def tagged(items, render=roff_usage):
    out = []
    for usage, text in items:
        out += [".TP", render(usage), roff_line(text)]
    return "\n".join(out)


def read_cli11(lines, name):
    intro, usage, sections, current = [], None, {}, None
    for line in lines:
        if usage is None:
            if line.startswith("Usage: "):
                usage = line[len("Usage: "):].split(" ", 1)
                usage = usage[1] if len(usage) == 2 else ""
            else:
                intro.append(line)
            continue
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            current = line[:-1]
            sections[current] = []
        elif current is None:
            if line.strip():
                raise HelpError(f"after Usage: cannot read the line {line!r}")
        else:
            sections[current].append(line)
    if usage is None:
        raise HelpError("no Usage: line in the help")
    unknown = set(sections) - {"Positionals", "Options"}
    if unknown:
        raise HelpError(f"unknown sections in the help: {sorted(unknown)}")
    options = entries(sections.get("Positionals", []), "Positionals") + \
        entries(sections.get("Options", []), "Options")
    return {
        "SYNOPSIS": "\\fB" + name + "\\fR " + roff_usage(usage, keywords=False),
        # The help's first line names the command as NAME does: left out.
        "INTRO": "\n".join(roff_line(l.strip()) for l in intro[1 if intro and intro[0].startswith(
            name + ": ") else 0:] if l.strip()),
        "OPTIONS": tagged(options, roff_option),
        "COMMANDS": "",
    }


def read_table(lines, name):
    if not lines or not lines[0].startswith(name + " "):
        raise HelpError(f"the help does not start with {name!r}")
    synopsis = lines[0][len(name) + 1:]
    options, commands, section = [], [], "options"
    for line in lines[1:]:
        if not line.strip():
            continue
        if line == "commands:":
            section = "commands"
        elif line.startswith("exit status:"):
            section = "end"
        elif section == "options" and re.match(r"  -", line):
            usage, text = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            options.append((usage, text))
        elif section == "commands" and re.match(r"\s{3,}\S", line) and commands \
                and not commands[-1][1]:
            # The help of a command too long for its column, on the next line.
            commands[-1] = (commands[-1][0], line.strip())
        elif section == "commands" and re.match(r"  \S", line) and \
                len(re.split(r"\s{2,}", line.strip())) == 1 and "  " not in line.strip() and \
                len(line.strip()) > 40:
            commands.append((line.strip(), ""))
        elif section == "commands" and re.match(r"  \S", line):
            commands.append(split_command(line))
        else:
            raise HelpError(f"cannot read the line {line!r}")
    if not commands:
        raise HelpError("no commands: section in the help")
    for words, text in commands:
        if not text:
            raise HelpError(f"commands: no help for {words!r}")
    return {
        "SYNOPSIS": "\\fB" + name + "\\fR " + roff_usage(synopsis),
        "INTRO": "",
        "OPTIONS": tagged(options),
        "COMMANDS": tagged(commands),
    }


def generate(template, out, version, command):
    name = os.path.basename(command[0])
    run = subprocess.run(command, capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise HelpError(f"{' '.join(command)} exited {run.returncode}: {run.stderr.strip()}")
    lines = run.stdout.rstrip("\n").split("\n")
    fields = read_cli11(lines, name) if any(l.startswith("Usage: ") for l in lines) \
        else read_table(lines, name)
    fields["VERSION"] = version
    with open(template, encoding="utf-8") as f:
        page = f.read()
    for key, value in fields.items():
        page = page.replace("@" + key + "@", value)
    left = re.findall(r"@[A-Z]+@", page)
    if left:
        raise HelpError(f"{template}: no value for {', '.join(sorted(set(left)))}")
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(tmp, out)


def check(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    if shutil.which("man"):
        command = ["man", "--warnings=w", "-E", "UTF-8", "-l", page]
    elif shutil.which("groff"):
        command = ["groff", "-man", "-Tutf8", "-ww", "-z", page]
    else:
        print("neither man nor groff is installed (Debian's man-db, groff-base)")
        return 77
    run = subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0 or run.stderr.strip():
        print(f"{' '.join(command)} exited {run.returncode}:\n{run.stderr}", end="")
        return 1
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES"):
        if not re.search(r"^\.SH \"?" + heading + r"\"?$", open(page, encoding="utf-8").read(),
                         re.M):
            print(f"{page}: no {heading} section")
            return 1
    return 0


def main(argv):
    try:
        if len(argv) >= 2 and argv[1] == "check" and len(argv) == 3:
            return check(argv[2])
        if len(argv) >= 2 and argv[1] == "generate" and "--" in argv:
            split = argv.index("--")
            args = dict(zip(argv[2:split:2], argv[3:split:2]))
            if set(args) != {"--template", "--out", "--version"} or split + 1 >= len(argv):
                raise HelpError("generate needs --template, --out, --version and -- COMMAND")
            generate(args["--template"], args["--out"], args["--version"], argv[split + 1:])
            return 0
    except (HelpError, OSError, subprocess.SubprocessError) as e:
        print(f"manpage.py: {e}", file=sys.stderr)
        return 2
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
