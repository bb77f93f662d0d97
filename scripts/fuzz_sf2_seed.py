#!/usr/bin/python3
"""Shrinks a real SoundFont 2 file into a fuzz seed: its INFO and pdta
chunks (presets, instruments, generators, sample headers) stay as they are,
the sample chunk keeps its first N frames and every sample header is folded
into them, so the zones still play.

    fuzz_sf2_seed.py <source.sf2> <seed.sf2> [frames]
"""
import struct
import sys


def chunks(data, start, end):
    pos = start
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if pos + 8 + size > end:
            break
        yield cid, pos + 8, size
        pos += 8 + size + (size & 1)


def chunk(cid, body):
    out = cid + struct.pack('<I', len(body)) + body
    return out + (b'\0' if len(body) & 1 else b'')


def main():
    source, target = sys.argv[1], sys.argv[2]
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 4096
    data = open(source, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'sfbk'
    lists = {}
    for cid, at, size in chunks(data, 12, len(data)):
        if cid == b'LIST':
            lists[data[at:at + 4]] = [(c, data[a:a + s]) for c, a, s in chunks(data, at + 4, at + size)]
    smpl = dict(lists[b'sdta'])[b'smpl'][:frames * 2]
    pdta = []
    for cid, body in lists[b'pdta']:
        if cid == b'shdr':
            headers = bytearray(body)
            span = frames - 64
            for h in range(0, len(headers) - 46, 46):
                start, end, ls, le = struct.unpack('<IIII', headers[h + 20:h + 36])
                length = max(1, min(end - start, span // 2))
                offset = start % (span - length)
                loop = lambda v: offset + min(max(v - start, 0), length)
                struct.pack_into('<IIII', headers, h + 20, offset, offset + length, loop(ls), loop(le))
            body = bytes(headers)
        pdta.append(chunk(cid, body))
    info = b''.join(chunk(c, b) for c, b in lists[b'INFO'])
    riff = (b'sfbk' + chunk(b'LIST', b'INFO' + info) + chunk(b'LIST', b'sdta' + chunk(b'smpl', smpl)) +
            chunk(b'LIST', b'pdta' + b''.join(pdta)))
    open(target, 'wb').write(chunk(b'RIFF', riff))


if __name__ == '__main__':
    main()
