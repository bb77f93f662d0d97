"""Prints the note and controller blocks of a saved project, decoded with
Python's own base64 and struct modules, one line per record:
  <owner> <index> N <pitch> <velocity> <start> <length>
  <owner> <index> C <tick> <controller> <value>
Run with the system python3; exits 1 when a block is not valid Base64 or not
whole records."""
import base64
import binascii
import struct
import sys
import xml.etree.ElementTree as ET


def blocks(root):
    for i, part in enumerate(root.findall("Part")):
        if "notes" in part.attrib:
            yield "Part", part.get("index"), "N", part.get("notes")
    for cc in root.findall("CCs"):
        yield "CCs", cc.get("index"), "C", cc.get("data")
    melody = root.find("Melody")
    if melody is not None and "notes" in melody.attrib:
        yield "Melody", "0", "N", melody.get("notes")
    for i, imported in enumerate(root.findall("ImportedPart")):
        if "notes" in imported.attrib:
            yield "ImportedPart", str(i), "N", imported.get("notes")


def main(path):
    root = ET.parse(path).getroot()
    for owner, index, kind, text in blocks(root):
        try:
            raw = base64.b64decode(text, validate=True)
        except binascii.Error:
            return 1
        size = 10 if kind == "N" else 5
        if len(raw) % size != 0:
            return 1
        for k in range(0, len(raw), size):
            r = raw[k:k + size]
            if kind == "N":
                pitch, velocity, start, length = struct.unpack("<BBii", r)
                print(owner, index, "N", pitch, velocity, start, length)
            else:
                tick = int.from_bytes(r[0:3], "little")
                print(owner, index, "C", tick, r[3], r[4])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
