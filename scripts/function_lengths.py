#!/usr/bin/python3
"""Lists the C++ functions whose bodies run over a number of lines.

A brace scanner, not a parser: comments, string and character literals and
preprocessor lines are blanked first, then every brace that opens at
namespace or class level after a parameter list is taken as a function body
(lambdas and local classes count towards the function that holds them).
A function's length runs from the line its name is on to its closing brace.

  function_lengths.py [--min N] [--top K] [--check] [--allow FILE] [ROOT]

--check exits 1 when a function over --min lines is not in the allow list
(lines "path/glob" or "path/glob:function").
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_DIRS = ["balance", "export", "form", "harmony", "model", "orchestration", "platform",
               "plugins", "processor", "sound", "editor", "tools", "bench"]
CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype",
           "static_assert", "noexcept", "alignas", "__attribute__"}
CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*\"")


def blank(text):
    """Replaces comments, literals and preprocessor lines by spaces, keeping newlines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # a directive runs to an unescaped newline
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        m = re.match(r'R"([^(\s]*)\(', text[i:i + 20]) if c == "R" and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) else None
        if m:
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + len(m.group(0)))
            end = n if end < 0 else end + len(close)
            out.append('""' + "".join("\n" if ch == "\n" else " " for ch in text[i + 2:end]))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # a quote after a digit is a digit separator
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def head_name(head):
    """The function name in the text before a body's brace, or None when it is no function."""
    h = head.strip()
    if not h or h.endswith("=") or h.endswith(",") or h.endswith("("):
        return None
    # drop a constructor's initializer list: the last ") :" at paren depth 0
    depth = 0
    cut = None
    for k, ch in enumerate(h):
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth -= 1
        elif ch == ":" and depth == 0:
            prev = h[k - 1] if k > 0 else ""
            nxt = h[k + 1] if k + 1 < len(h) else ""
            if prev != ":" and nxt != ":" and h[:k].rstrip().endswith(")"):
                cut = k
                break
    if cut is not None:
        h = h[:cut]
    h = re.sub(r"->[^()]*$", "", h).strip()
    h = re.sub(r"\b(const|override|final|noexcept|mutable|volatile|&|&&)\s*$", "", h).strip()
    while True:
        g = re.sub(r"\b(const|override|final|noexcept|mutable|volatile)\s*$|&&?\s*$", "", h).strip()
        if g == h:
            break
        h = g
    if not h.endswith(")"):
        return None
    # find the matching "(" of the parameter list
    depth = 0
    for k in range(len(h) - 1, -1, -1):
        if h[k] == ")":
            depth += 1
        elif h[k] == "(":
            depth -= 1
            if depth == 0:
                before = h[:k].rstrip()
                m = re.search(r"((?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*(?:\s*<[^()]*>)?|operator\s*\S+)$", before)
                if not m:
                    return None
                name = re.sub(r"\s+", "", m.group(1))
                if name.split("::")[-1] in CONTROL or name in {"]"}:
                    return None
                if before.endswith("]"):
                    return None
                return name
    return None


def functions(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank(f.read())
    found = []
    stack = []  # "c" container or "o" other brace at container level
    head_start = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";}":
            if c == "}" and stack:
                stack.pop()
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i]
            # "template <class T>" names no class
            lead = re.sub(r"\btemplate\s*<[^;{}]*?>", " ", head).split("(")[0]
            name = None if CONTAINER.search(lead) else head_name(head)
            if name is None:
                stack.append("c")
                head_start = i + 1
            else:
                # skip the body
                depth = 0
                j = i
                while j < n:
                    if text[j] == "{":
                        depth += 1
                    elif text[j] == "}":
                        depth -= 1
                        if depth == 0:
                            break
                    j += 1
                nxt = re.match(r"\s*(\S)", text[j + 1:j + 200])
                if nxt and nxt.group(1) in ",{" and re.search(r"\)\s*:[^:]", head):
                    # a member braced in a constructor's initializer list
                    i = j + 1
                    continue
                name_pos = head_start + head.rfind(name.split("::")[-1].split("<")[0])
                first = text.count("\n", 0, name_pos) + 1
                last = text.count("\n", 0, j) + 1
                found.append((last - first + 1, name, first))
                i = j
                head_start = j + 1
        i += 1
    return found


def scan(root):
    for d in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(root, d)):
            for fn in files:
                if fn.endswith((".cpp", ".h", ".hpp", ".cc")):
                    p = os.path.join(base, fn)
                    rel = os.path.relpath(p, root)
                    for length, name, line in functions(p):
                        yield length, rel, line, name


def allowed(rel, name, rules):
    for r in rules:
        pat, _, fn = r.partition(":")
        if fnmatch.fnmatch(rel, pat) and (not fn or fn == name or name.endswith("::" + fn)):
            return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--min", type=int, default=100)
    ap.add_argument("--top", type=int, default=0)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--allow")
    a = ap.parse_args()
    rules = []
    if a.allow:
        with open(a.allow) as f:
            rules = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    rows = sorted((r for r in scan(a.root) if r[0] > a.min), key=lambda r: (-r[0], r[1]))
    bad = [r for r in rows if not allowed(r[1], r[3], rules)]
    shown = bad if a.check else rows
    for length, rel, line, name in shown[: a.top or None]:
        print(f"{length:5d}  {rel}:{line}  {name}")
    if not a.check:
        print(f"{len(rows)} functions over {a.min} lines")
        return 0
    if bad:
        print(f"{len(bad)} functions over {a.min} lines outside the allow list", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
