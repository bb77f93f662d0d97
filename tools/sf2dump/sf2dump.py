#!/usr/bin/python3
"""Independent SoundFont 2 reader for the golden test of the bank reader.

Prints every preset in file order, then one line per playable zone, with the
rules the program plays by: the instrument's global zone gives every
generator a default, key and velocity ranges of the preset and instrument
levels intersect, tuning, attenuation and pan add the preset level, an
unpitched sample plays from key 60 and each half of a stereo sample names
its other half.
"""
import struct
import sys


def chunks(data, start, end):
    pos = start
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        size = struct.unpack_from('<I', data, pos + 4)[0]
        if pos + 8 + size > end:
            return
        yield cid, pos + 8, size
        pos += 8 + size + (size & 1)


def read(path):
    data = open(path, 'rb').read()
    assert data[0:4] == b'RIFF' and data[8:12] == b'sfbk'
    found = {}
    for cid, off, size in chunks(data, 12, len(data)):
        if cid == b'LIST' and size >= 12:
            kind = data[off:off + 4]
            for sub, soff, ssize in chunks(data, off + 4, off + size):
                found[(kind, sub)] = (soff, ssize)
    return data, found


def records(data, found, name, size):
    off, total = found[(b'pdta', name)]
    return [data[off + i * size: off + (i + 1) * size] for i in range(total // size)]


def zone_generators(bags, gens, first, last):
    """Generator dictionaries of the bags first..last-1 that have a successor."""
    out = []
    for b in range(first, min(last, len(bags) - 1)):
        g0 = struct.unpack_from('<H', bags[b])[0]
        g1 = struct.unpack_from('<H', bags[b + 1])[0]
        if g0 > g1 or g1 > len(gens):
            continue
        zone = {}
        for g in range(g0, g1):
            number, amount = struct.unpack_from('<Hh', gens[g])
            if number < 60:
                zone[number] = amount
        out.append(zone)
    return out


def key_range(zone, number, fallback):
    if number not in zone:
        return fallback
    raw = zone[number] & 0xFFFF
    lo, hi = min(127, raw & 0xFF), min(127, raw >> 8)
    return (min(lo, hi), max(lo, hi))


def seconds(timecents):
    return 0.0 if timecents == -32768 else 2.0 ** (timecents / 1200.0)


def dump(path):
    data, found = read(path)
    smpl_offset, smpl_size = found[(b'sdta', b'smpl')]
    sample_count = smpl_size // 2
    phdr = records(data, found, b'phdr', 38)
    pbag = records(data, found, b'pbag', 4)
    pgen = records(data, found, b'pgen', 4)
    inst = records(data, found, b'inst', 22)
    ibag = records(data, found, b'ibag', 4)
    igen = records(data, found, b'igen', 4)
    shdr = records(data, found, b'shdr', 46)
    lines = []
    for p in range(len(phdr) - 1):
        name = phdr[p][:20].split(b'\0')[0].decode('utf-8', 'replace')
        program, bank, b0 = struct.unpack_from('<HHH', phdr[p], 20)
        b1 = struct.unpack_from('<H', phdr[p + 1], 24)[0]
        if b0 > b1 or b1 > len(pbag):
            continue
        lines.append('preset %d %d %s' % (bank, program, name))
        preset_zones = zone_generators(pbag, pgen, b0, b1)
        preset_global = next((z for z in preset_zones if 41 not in z), {})
        zones = []
        for pz in preset_zones:
            if 41 not in pz:
                continue
            instrument = pz[41] & 0xFFFF
            if instrument + 1 >= len(inst):
                continue
            i0 = struct.unpack_from('<H', inst[instrument], 20)[0]
            i1 = struct.unpack_from('<H', inst[instrument + 1], 20)[0]
            if i0 > i1 or i1 > len(ibag):
                i0 = i1 = 0
            izones = zone_generators(ibag, igen, i0, i1)
            glob = izones[0] if izones and 53 not in izones[0] else {}
            pkeys = key_range(pz, 43, (0, 127))
            pvels = key_range(pz, 44, (0, 127))
            group = []
            for iz in izones:
                if 53 not in iz:
                    continue
                sample = iz[53] & 0xFFFF
                if sample + 1 >= len(shdr):
                    continue
                start_h, end_h, loop_s, loop_e, rate, pitch, corr, link, kind = struct.unpack_from(
                    '<IIIIIBbHH', shdr[sample], 20)
                if kind & 0x8000:  # a sample in a sound card's memory, not in the file
                    continue

                def gen(n, default=0):
                    return iz.get(n, glob.get(n, default))

                def preset_gen(n):
                    return pz.get(n, preset_global.get(n, 0))

                ikeys = key_range(iz, 43, key_range(glob, 43, (0, 127)))
                ivels = key_range(iz, 44, key_range(glob, 44, (0, 127)))
                keys = (max(pkeys[0], ikeys[0]), min(pkeys[1], ikeys[1]))
                vels = (max(pvels[0], ivels[0]), min(pvels[1], ivels[1]))
                if keys[0] > keys[1] or vels[0] > vels[1]:
                    continue
                start = start_h + gen(4) * 32768 + gen(0)
                end = end_h + gen(12) * 32768 + gen(1)
                if start < 0 or start >= end or end > sample_count:
                    continue
                length = end - start
                ls = max(0, loop_s + gen(2) + gen(45) * 32768 - start)
                le = min(length, loop_e + gen(3) + gen(50) * 32768 - start)
                if ls >= le:
                    ls = le = 0
                root_gen = gen(58, -1)
                root = root_gen if root_gen >= 0 else (pitch if pitch <= 127 else 60)
                root = max(0, min(127, root))
                pan = max(-500, min(500, gen(17) + preset_gen(17)))
                group.append({
                    'text': 'zone keys %d-%d vels %d-%d at %d len %d loop %d-%d mode %d root %d tune %d %d %d '
                            'att %d pan %d excl %d track %d rate %d env %.4g %.4g %.4g %.4g %.4g sus %d' % (
                                keys[0], keys[1], vels[0], vels[1], smpl_offset + 2 * start, length, ls, le,
                                gen(54) & 3, root, gen(51) + preset_gen(51), gen(52) + preset_gen(52), corr,
                                gen(48) + preset_gen(48), pan, gen(57), gen(56, 100),
                                rate if rate >= 100 else 44100,
                                seconds(gen(33, -12000)), seconds(gen(34, -12000)), seconds(gen(35, -12000)),
                                seconds(gen(36, -12000)), max(0.015, seconds(gen(38, -12000))), gen(37)),
                    'sample': sample, 'link': link, 'kind': kind, 'ranges': (keys, vels)})
            for z in group:
                # The half its link names, else (files such as FluidR3 leave
                # links at 0) the first opposite half over the same ranges.
                partner = -1
                side = z['kind'] & 6
                if side:
                    same = [j for j, o in enumerate(group) if o is not z and o['ranges'] == z['ranges']]
                    linked = [j for j in same if group[j]['sample'] == z['link']]
                    opposite = [j for j in same if group[j]['kind'] & 6 == 6 - side]
                    if linked:
                        partner = len(zones) + linked[0]
                    elif opposite:
                        partner = len(zones) + opposite[0]
                z['partner'] = partner
            for z in group:
                zones.append(z)
        for z in zones:
            lines.append('%s partner %d' % (z['text'], z['partner']))
    return lines


if __name__ == '__main__':
    sys.stdout.write('\n'.join(dump(sys.argv[1])) + '\n')
