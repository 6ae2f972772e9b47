#!/usr/bin/env python3
"""Writes the section 3 man pages of the player API from its header.

    scripts/api-man-pages.py [--check] [HEADER [FOLDER]]

One page for each exported call, named after it (orv_player_open_file.3),
and the overview orv_player.3. A call's page holds its declaration, the
header's words before it (down to the call or section before) and the
types and constants declared there, and names the other calls of its
section. Without --check the pages are written into FOLDER (default
replayer/man); with --check nothing is written, and the exit status is 1
when a page is missing, out of date or names no exported call.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(ROOT, "replayer", "include", "orv_player.h")
FOLDER = os.path.join(ROOT, "replayer", "man")
TITLE = '"Kelvra" "Library Functions Manual"'  # with the header's version, by main


def header_version(path):
    """The version the header states, as the project writes it (1.1, or 1.1.2)."""
    with open(path, encoding="utf-8") as f:
        parts = dict(re.findall(r"^#define ORV_PLAYER_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)", f.read(), re.M))
    version = parts["MAJOR"] + "." + parts["MINOR"]
    return version if parts["PATCH"] == "0" else version + "." + parts["PATCH"]


def roff(text):
    """Text as no-fill roff lines: backslashes escaped, no line taken as a request."""
    lines = []
    for line in text.split("\n"):
        line = line.replace("\\", "\\e")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def comment_text(comment):
    body = comment.strip()[2:-2]
    lines = [re.sub(r"^\s*\* ?", "", line) for line in body.split("\n")]
    lines[0] = lines[0].strip()
    return "\n".join(lines).strip("\n").rstrip()


def parse(source):
    """The overview, and for each call: name, section, declaration, words, definitions."""
    overview = comment_text(re.match(r"\s*(/\*.*?\*/)", source, re.S).group(1))
    body = source[source.index('extern "C" {') :]
    pattern = r"^[ \t]*/\*.*?\*/[ \t]*\n?|^ORV_API[^;]*;[^\n]*\n?|^#(?:[^\n]*\\\n)*[^\n]*\n?|^[^\n]*\n?"
    calls, section, words, code = [], "", [], []
    for token in (t.group(0) for t in re.finditer(pattern, body, re.S | re.M)):
        heading = re.fullmatch(r"\s*/\* ---- (.*) ---- \*/\s*", token)
        if heading:
            section, words, code = heading.group(1), [], []
        elif token.lstrip().startswith("/*"):
            words.append(comment_text(token))
        elif token.startswith("ORV_API"):
            declaration = " ".join(token[len("ORV_API") :].split())
            name = re.search(r"(orv_player_\w+)\s*\(", declaration).group(1)
            calls.append(
                {
                    "name": name,
                    "section": section,
                    "declaration": declaration,
                    "words": "\n\n".join(words),
                    "code": "\n".join(code).strip("\n"),
                }
            )
            words, code = [], []
        elif token.strip() and (token.startswith("#define") or not token.startswith(("#", "extern")) and token.strip() != "}"):
            # Types and constants the words speak of, without their comments.
            code.append(re.sub(r"[ \t]*/\*.*?\*/", "", token, flags=re.S).rstrip())
    return overview, calls


def page(call, calls):
    others = [c["name"] for c in calls if c["section"] == call["section"] and c is not call]
    out = [
        f'.TH {call["name"].upper()} 3 "2026" {TITLE}',
        ".ad l",
        ".nh",
        ".SH NAME",
        f'{call["name"]} \\- {call["section"]}',
        ".SH SYNOPSIS",
        ".nf",
        ".B #include <orv_player.h>",
        ".PP",
        roff(call["declaration"]),
        ".fi",
        ".PP",
        "Link with \\fIpkg\\-config \\-\\-cflags \\-\\-libs orv_replay\\fR.",
    ]
    if call["code"]:
        out += [".SH DEFINITIONS", ".nf", roff(call["code"]), ".fi"]
    out += [".SH DESCRIPTION", ".nf", roff(call["words"] or "See the calls named below."), ".fi"]
    out += [".SH SEE ALSO"]
    out.append(",\n".join(f".BR {n} (3)" for n in others + ["orv_player"]))
    return "\n".join(out) + "\n"


def overview_page(overview, calls):
    out = [
        f".TH ORV_PLAYER 3 \"2026\" {TITLE}",
        ".ad l",
        ".nh",
        ".SH NAME",
        "orv_player \\- playing ORV and AHX modules from a program of your own",
        ".SH SYNOPSIS",
        ".nf",
        ".B #include <orv_player.h>",
        ".fi",
        ".PP",
        "Link with \\fIpkg\\-config \\-\\-cflags \\-\\-libs orv_replay\\fR.",
        ".SH DESCRIPTION",
        ".nf",
        roff(overview),
        ".fi",
        ".SH CALLS",
        "Each has a page of its own.",
    ]
    sections = []
    for c in calls:
        if c["section"] not in sections:
            sections.append(c["section"])
    for s in sections:
        out += [".SS " + s[0].upper() + s[1:]]
        out.append(",\n".join(f".BR {c['name']} (3)" for c in calls if c["section"] == s))
    return "\n".join(out) + "\n"


def pages(header):
    with open(header, encoding="utf-8") as f:
        overview, calls = parse(f.read())
    result = {"orv_player.3": overview_page(overview, calls)}
    for c in calls:
        result[c["name"] + ".3"] = page(c, calls)
    return result


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    header = args[0] if args else HEADER
    folder = args[1] if len(args) > 1 else FOLDER
    global TITLE
    TITLE = f'"Kelvra {header_version(header)}" "Library Functions Manual"'
    wanted = pages(header)
    if not check:
        os.makedirs(folder, exist_ok=True)
        for name, text in wanted.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        return 0
    present = {n for n in os.listdir(folder) if n.endswith(".3")} if os.path.isdir(folder) else set()
    problems = [f"{n}: missing" for n in sorted(set(wanted) - present)]
    problems += [f"{n}: names no exported call" for n in sorted(present - set(wanted))]
    for n in sorted(set(wanted) & present):
        with open(os.path.join(folder, n), encoding="utf-8") as f:
            if f.read() != wanted[n]:
                problems.append(f"{n}: out of date with the header")
    for p in problems:
        print("api-man-pages: " + p, file=sys.stderr)
    if problems:
        print("api-man-pages: run scripts/api-man-pages.py to write them again", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
