#!/usr/bin/python3
"""Include rules of the source tree.

  include_rules.py ROOT libraries     a file of cantabel_dsp, _base or _sound
                                      includes only its own library, a lower
                                      one, platform/ or plugins/dsp/
  include_rules.py ROOT folders       no include points up the folder order
                                      except the edges allowed below
  include_rules.py ROOT figures       prints the upward lines and two-way pairs
"""
import collections
import os
import re
import sys

# Bottom up: platform/, then the libraries' folders, then these.
FOLDERS = ["platform", "model", "form", "harmony", "orchestration", "sound",
           "processor", "export", "balance", "editor", "plugins"]
LIBRARIES = ["libdsp", "libbase", "libsound"]

# Upward edges the design needs, as (from prefix, to prefix): why.
ALLOWED = {
    ("orchestration/pipeline/", "processor/"): "the generation road is the processor's own member functions",
    ("orchestration/development/", "processor/"): "the contrasting themes are a processor member",
    ("orchestration/score/", "processor/"): "the generation report reads the processor's piece",
    ("orchestration/pipeline/", "export/"): "a generation rewrites the exported MIDI files",
    ("orchestration/pipeline/", "balance/"): "a generation publishes the new stage to the meters",
    ("processor/", "export/"): "the audio callback drives the WAV render job",
    ("processor/", "balance/"): "restoring a project publishes its stage to the meters",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def library_of(path):
    if path.startswith("plugins/dsp/"):
        return "libdsp"
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[1] in LIBRARIES else None


def rank_of(path):
    lib = library_of(path)
    if lib is not None:
        return (1, LIBRARIES.index(lib))
    top = path.split("/")[0]
    if top == "platform":
        return (0, 0)
    return (2, FOLDERS.index(top)) if top in FOLDERS else None


def sources(root):
    for top in FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, path):
    for number, line in enumerate(open(os.path.join(root, path), errors="replace"), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        if not os.path.exists(os.path.join(root, target)):
            target = os.path.normpath(os.path.join(os.path.dirname(path), target))
            if not os.path.exists(os.path.join(root, target)):
                continue
        yield number, target


def library_faults(root):
    faults = []
    for path in sources(root):
        lib = library_of(path)
        if lib is None:
            continue
        for number, target in includes(root, path):
            other = library_of(target)
            if target.startswith("platform/") and lib != "libdsp":
                continue
            if other is None or LIBRARIES.index(other) > LIBRARIES.index(lib):
                faults.append(f"{path}:{number}: {lib} includes {target}")
    return faults


def edges(root):
    for path in sources(root):
        here = rank_of(path)
        for number, target in includes(root, path):
            there = rank_of(target)
            if here is not None and there is not None and there > here:
                yield path, number, target


def allowed(path, target):
    return any(path.startswith(a) and target.startswith(b) for a, b in ALLOWED)


def folder_pairs(root):
    pairs = collections.Counter()
    for path in sources(root):
        for _, target in includes(root, path):
            a, b = path.split("/")[0], target.split("/")[0]
            if a != b and a in FOLDERS and b in FOLDERS and library_of(target) is None:
                pairs[(a, b)] += 1
    return sorted((a, b) for a, b in pairs if (b, a) in pairs and FOLDERS.index(a) < FOLDERS.index(b))


def main():
    root, mode = sys.argv[1], sys.argv[2]
    if mode == "libraries":
        faults = library_faults(root)
    elif mode == "folders":
        faults = [f"{p}:{n}: includes {t}, which sits higher" for p, n, t in edges(root) if not allowed(p, t)]
    else:
        upward = list(edges(root))
        print("upward include lines:", len(upward), "in", len({p for p, _, _ in upward}), "files")
        for p, n, t in upward:
            print(f"  {p}:{n} -> {t}")
        two_way = folder_pairs(root)
        print("two-way folder pairs:", len(two_way))
        for a, b in two_way:
            print(f"  {a} <-> {b}")
        return 0
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
