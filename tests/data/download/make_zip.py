"""Writes a ZIP archive for the bank download tests, entry names kept as given.

Usage: make_zip.py OUT SPEC...   where each SPEC is one of
  NAME=PATH        the file at PATH stored as NAME (deflated)
  NAME:text=TEXT   TEXT stored as NAME
  NAME:zeros=N     N zero bytes, deflated (a bomb when N is large)
  NAME:link=TARGET a symbolic link to TARGET, as zip --symlinks stores it
  NAME/            a folder entry
"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for spec in sys.argv[2:]:
        if spec.endswith("/") and "=" not in spec:
            z.writestr(zipfile.ZipInfo(spec), b"")
            continue
        left, value = spec.split("=", 1)
        name, kind = left, ""
        if ":" in left and left.rsplit(":", 1)[1] in ("text", "zeros", "link"):
            name, kind = left.rsplit(":", 1)
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        if kind == "":
            with open(value, "rb") as f:
                z.writestr(info, f.read())
        elif kind == "text":
            z.writestr(info, value.encode())
        elif kind == "zeros":
            with z.open(info, "w") as out:
                left = int(value)
                block = bytes(1 << 20)
                while left > 0:
                    out.write(block[: min(left, len(block))])
                    left -= len(block)
        elif kind == "link":
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, value.encode())
