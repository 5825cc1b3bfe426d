#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets: PNG variants, BMP, ICO, ICC profiles,
JPEGs carrying EXIF (orientation, thumbnail) and APP2 ICC chunks, and the smallest ALZ, EGG
and VIP archives, animated PNG and GIF files, QOI files, run-length and grey TGA files, DDS textures and drawing documents. JPEGs to wrap come from cjpeg; the caller passes one.
    make_seeds.py <kind> <folder> [base.jpg]      kind: images | icc | jpeg | thumbs | viewer_archives | vzl_readers | anim | qoi | tga | dds | clip
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(w, h, depth, color, rows, extra=b'', interlace=0):
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, color, 0, 0, interlace))
    return b'\x89PNG\r\n\x1a\n' + ihdr + extra + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def adam7(w, h, pixel_bytes, rows):
    """The Adam7 passes of filtered rows (a filter byte, then w pixels of pixel_bytes each):
    each pass's rows of its own pixels, an empty pass left out."""
    pixels = [rows[y * (1 + w * pixel_bytes) + 1:(y + 1) * (1 + w * pixel_bytes)] for y in range(h)]
    out = b''
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        xs = range(x0, w, dx)
        if not xs:
            continue
        for y in range(y0, h, dy):
            out += b'\0' + b''.join(pixels[y][x * pixel_bytes:(x + 1) * pixel_bytes] for x in xs)
    return out


def s15(v):
    return struct.pack('>i', int(round(v * 65536)))


def icc_profile(trc):
    """A matrix/TRC display profile with sRGB primaries; trc is the bytes of one curve tag."""
    def xyz(x, y, z):
        return b'XYZ \0\0\0\0' + s15(x) + s15(y) + s15(z)
    tags = [
        (b'wtpt', xyz(0.9642, 1.0, 0.8249)),
        (b'rXYZ', xyz(0.4361, 0.2225, 0.0139)),
        (b'gXYZ', xyz(0.3851, 0.7169, 0.0971)),
        (b'bXYZ', xyz(0.1431, 0.0606, 0.7141)),
        (b'rTRC', trc), (b'gTRC', trc), (b'bTRC', trc),
        # The Bradford adaptation of a D65 display to the D50 connection space, as a real
        # sRGB profile carries it: the primaries above are D50-adapted.
        (b'chad', b'sf32\0\0\0\0' + b''.join(s15(v) for v in (1.04788, 0.02292, -0.05019, 0.02959, 0.99048,
                                                                  -0.01704, -0.00925, 0.01508, 0.75168))),
    ]
    table_len = 4 + 12 * len(tags)
    offset = 128 + table_len
    table, body = struct.pack('>I', len(tags)), b''
    for sig, data in tags:
        data += b'\0' * (-len(data) % 4)
        table += sig + struct.pack('>II', offset + len(body), len(data))
        body += data
    size = 128 + table_len + len(body)
    header = struct.pack('>I', size) + b'lcms' + bytes([4, 0x30, 0, 0]) + b'mntrRGB XYZ '
    header += b'\0' * (36 - len(header)) + b'acsp' + b'\0' * (128 - 40)
    return header + table + body


def iccs():
    return {
        'gamma.icc': icc_profile(b'curv\0\0\0\0' + struct.pack('>IH', 1, 0x0233)),
        'table.icc': icc_profile(b'curv\0\0\0\0' + struct.pack('>I', 16) +
                                 b''.join(struct.pack('>H', min(65535, int((i / 15) ** 2.2 * 65535))) for i in range(16))),
        'para.icc': icc_profile(b'para\0\0\0\0' + struct.pack('>HH', 3, 0) +
                                b''.join(s15(v) for v in (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045))),
    }


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def exif(orientation, thumb):
    """APP1 EXIF: IFD0 with the orientation, IFD1 pointing at an embedded JPEG thumbnail."""
    ifd0 = struct.pack('<H', 1) + struct.pack('<HHII', 0x0112, 3, 1, orientation)
    ifd1_at = 8 + len(ifd0) + 4
    ifd1_len = 2 + 2 * 12 + 4
    thumb_at = ifd1_at + ifd1_len
    ifd1 = struct.pack('<H', 2) + struct.pack('<HHII', 0x0201, 4, 1, thumb_at) + \
        struct.pack('<HHII', 0x0202, 4, 1, len(thumb)) + struct.pack('<I', 0)
    tiff = b'II*\0' + struct.pack('<I', 8) + ifd0 + struct.pack('<I', ifd1_at) + ifd1 + thumb
    return segment(0xE1, b'Exif\0\0' + tiff)


def icc_app2(profile, pieces):
    step = -(-len(profile) // pieces)
    parts = [profile[i:i + step] for i in range(0, len(profile), step)]
    return b''.join(segment(0xE2, b'ICC_PROFILE\0' + bytes([n + 1, len(parts)]) + p) for n, p in enumerate(parts))


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def float_tiff(w, h, spp, bits, photometric, planar, rows_per_strip=2):
    """An uncompressed little-endian TIFF of IEEE float samples, in strips (per plane when
    planar is 2): the layouts read by the float band reader."""
    fmt = {16: 'e', 32: 'f', 64: 'd'}[bits]
    planes = spp if planar == 2 else 1
    per = 1 if planar == 2 else spp
    strips, data = [], b''
    for p in range(planes):
        for y0 in range(0, h, rows_per_strip):
            chunk_ = b''
            for y in range(y0, min(h, y0 + rows_per_strip)):
                for x in range(w):
                    for k in range(per):
                        chunk_ += struct.pack('<' + fmt, x * 0.5 + y * 0.25 + (p if planar == 2 else k) * 2.0)
            strips.append((8 + len(data), len(chunk_)))
            data += chunk_
    n = len(strips)
    tags = [(256, 4, [w]), (257, 4, [h]), (258, 3, [bits] * spp), (259, 3, [1]), (262, 3, [photometric]),
            (273, 4, [o for o, _ in strips]), (277, 3, [spp]), (278, 4, [rows_per_strip]),
            (279, 4, [c for _, c in strips]), (284, 3, [planar]), (339, 3, [3] * spp)]
    if spp > (3 if photometric == 2 else 1):
        tags.insert(10, (338, 3, [2]))
    ifd_at = 8 + len(data)
    extra_at = ifd_at + 2 + 12 * len(tags) + 4
    ifd, extra = struct.pack('<H', len(tags)), b''
    for tag, kind, values in tags:
        packed = b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        if len(packed) <= 4:
            ifd += struct.pack('<HHI', tag, kind, len(values)) + packed.ljust(4, b'\0')
        else:
            ifd += struct.pack('<HHII', tag, kind, len(values), extra_at + len(extra))
            extra += packed
    return b'II*\0' + struct.pack('<I', ifd_at) + data + ifd + b'\0' * 4 + extra


def images(folder):
    rgba = b''.join(b'\0' + b''.join(bytes([x * 40, y * 40, 90, 200]) for x in range(6)) for y in range(5))
    write(folder, 'rgba.png', png(6, 5, 8, 6, rgba))
    write(folder, 'interlaced.png', png(6, 5, 8, 6, adam7(6, 5, 4, rgba), interlace=1))
    rows16 = b''.join(b'\0' + b''.join(struct.pack('>HHH', x * 9000, y * 9000, 30000) for x in range(4)) for y in range(3))
    write(folder, 'rgb16.png', png(4, 3, 16, 2, rows16, chunk(b'cICP', bytes([9, 16, 0, 1]))))
    pal = chunk(b'PLTE', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b'tRNS', bytes([255, 128]))
    write(folder, 'palette.png', png(4, 2, 2, 3, b'\0\x1b' + b'\0\x2a', pal))
    write(folder, 'gray_icc.png', png(3, 3, 8, 0, b''.join(b'\0' + bytes([y * 90] * 3) for y in range(3)),
                                      chunk(b'iCCP', b'p\0\0' + zlib.compress(iccs()['gamma.icc']))))
    pix = bytes([200, 100, 50] * 4) * 3
    bmp_info = struct.pack('<IiiHHIIiiII', 40, 4, 3, 1, 24, 0, len(pix), 0, 0, 0, 0)
    write(folder, 'rgb.bmp', b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54) + bmp_info + pix)
    rle = bytes([2, 1, 2, 2, 0, 0, 4, 0, 0, 1])
    palette = bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
    info = struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, 8, 1, len(rle), 0, 0, 3, 0)
    write(folder, 'rle8.bmp', b'BM' + struct.pack('<IHHI', 54 + len(palette) + len(rle), 0, 0, 54 + len(palette)) +
          info + palette + rle)
    # An icon directory: one 4x4 32-bit DIB and one PNG entry.
    dib = struct.pack('<IiiHHIIiiII', 40, 4, 8, 1, 32, 0, 0, 0, 0, 0, 0) + bytes([10, 20, 30, 255]) * 16 + b'\0' * 16
    small = png(6, 5, 8, 6, rgba)
    head = struct.pack('<HHH', 0, 1, 2)
    first = 6 + 2 * 16
    head += struct.pack('<BBBBHHII', 4, 4, 0, 0, 1, 32, len(dib), first)
    head += struct.pack('<BBBBHHII', 6, 5, 0, 0, 1, 32, len(small), first + len(dib))
    write(folder, 'two.ico', head + dib + small)
    write(folder, 'double_planar.tif', float_tiff(5, 4, 3, 64, 2, 2))
    write(folder, 'double_grey.tif', float_tiff(5, 4, 1, 64, 1, 1, 3))
    write(folder, 'float_rgba_planar.tif', float_tiff(5, 4, 4, 32, 2, 2))
    write(folder, 'half_grey_alpha.tif', float_tiff(5, 4, 2, 16, 1, 1))


def jpegs(folder, base):
    with open(base, 'rb') as f:
        jpeg = f.read()
    assert jpeg[:2] == b'\xff\xd8'
    body = jpeg[2:]
    write(folder, 'exif.jpg', b'\xff\xd8' + exif(6, jpeg) + body)
    write(folder, 'icc.jpg', b'\xff\xd8' + icc_app2(iccs()['para.icc'], 2) + body)
    write(folder, 'exif_icc.jpg', b'\xff\xd8' + exif(8, jpeg) + icc_app2(iccs()['table.icc'], 3) + body)


def viewer_archives(folder):
    # The smallest ALZ and EGG images: a header, one stored record, the end markers.
    alz = b'ALZ\x01\x0a\0\0\0' + alz_entry(b'a.jpg', b'hello', 0) + b'CLZ\x01' + b'\0' * 8 + b'CLZ\x02'
    write(folder, 'one.alz', alz)
    egg = b'EGGA' + struct.pack('<HII', 0x100, 0x12345678, 0) + struct.pack('<I', 0x08E28222) + \
        egg_entry(1, b'a.jpg', b'hello') + struct.pack('<I', 0x08E28222)
    write(folder, 'one.egg', egg)


def alz_entry(name, data, method=2, folder=False):
    stored = zlib.compress(data)[2:-4] if method == 2 else data
    attr = 0x10 if folder else 0x20
    head = struct.pack('<HBIBB', len(name), attr, 0x5A216C2A, 0x40, 0) + struct.pack('<BBI', method, 0, zlib.crc32(data))
    return b'BLZ\x01' + head + struct.pack('<II', len(stored), len(data)) + name + stored


def egg_record(sig, payload):
    return struct.pack('<IBH', sig, 0, len(payload)) + payload


def egg_entry(n, name, data):
    return (struct.pack('<IIQ', 0x0A8590E3, n, len(data)) + egg_record(0x0A8591AC, name) +
            egg_record(0x2C86950B, struct.pack('<QB', 133000000000000000, 0x20)) + struct.pack('<I', 0x08E28222) +
            struct.pack('<IBBIII', 0x02B50C13, 0, 0, len(data), len(data), zlib.crc32(data)) +
            struct.pack('<I', 0x08E28222) + data)


def vip_archive(entries, chunk_size=0):
    """A VIP archive of (name, data, method) entries, unencrypted, with its SHA-256."""
    import hashlib
    out, central = b'', b''
    for name, data, method in entries:
        pieces = [data[i:i + chunk_size] for i in range(0, len(data), chunk_size)] if chunk_size and \
            len(data) > chunk_size else [data]
        stored = [zlib.compress(p)[2:-4] if method == 8 else p for p in pieces]
        table = b''.join(struct.pack('<QII', len(s), len(p), zlib.crc32(p)) for s, p in zip(stored, pieces)) \
            if len(pieces) > 1 else b''
        flags = (2 if len(pieces) > 1 else 0) | (4 if name.endswith(b'/') else 0)
        fields = struct.pack('<HHHHQQIIHHQQI', 1, flags, method, 0, sum(map(len, stored)), len(data),
                             zlib.crc32(data), chunk_size if len(pieces) > 1 else 0, len(pieces), len(name),
                             133000000000000000, 133000000000000000, 0x20)
        central += b'VI\x01\x02' + fields + b'\0' * 4 + struct.pack('<QH', len(out), 74) + name
        out += b'VI\x03\x04' + fields + struct.pack('<HH', 0, 64) + name + table + b''.join(stored)
    index_at = len(out)
    out += central
    digest = hashlib.sha256(out).digest()
    return out + b'VI\x05\x06' + struct.pack('<HHHHQQQQ', 1, 84, 0, 0, len(entries), len(entries), len(central),
                                              index_at) + digest + b'\0' * 8


def vzl_readers(folder):
    """ALZ, ASAR, EGG and VIP files for the library's own readers, each in its own subfolder."""
    for sub in ('alz', 'asar', 'egg', 'vip'):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    body = b'pellavo ' * 40
    alz = b'ALZ\x01\x0a\0\0\0' + alz_entry(b'dir', b'', 0, True) + alz_entry(b'dir\\a.txt', body) + \
        alz_entry(b'b.bin', b'stored bytes', 0) + b'CLZ\x01' + b'\0' * 8
    write(os.path.join(folder, 'alz'), 'two.alz', alz)
    write(os.path.join(folder, 'alz'), 'bare.alz', alz_entry(b'x.jpg', body))
    # No "unpacked" entry: such an entry is read from a folder beside the archive, which a seed
    # folder cannot hold.
    tree = b'{"files":{"b.txt":{"size":5,"offset":"0"},"a":{"files":{"c.png":{"size":3,"offset":"5"}}}}}'
    pad = tree + b'\0' * (-len(tree) % 4)
    asar = struct.pack('<IIII', 4, 8 + len(pad), 4 + len(pad), len(tree)) + pad + b'BBBBBccc'
    write(os.path.join(folder, 'asar'), 'tree.asar', asar)
    egg = b'EGGA' + struct.pack('<HII', 0x100, 0x12345678, 0) + struct.pack('<I', 0x08E28222) + \
        egg_entry(1, b'a.jpg', b'hello') + egg_entry(2, b'dir/b.png', body) + egg_record(0x04C63672, b'note')
    write(os.path.join(folder, 'egg'), 'two.egg', egg)
    solid = b'EGGA' + struct.pack('<HII', 0x100, 1, 0) + egg_record(0x24E5A060, b'') + egg_entry(1, b's', b'abc')
    write(os.path.join(folder, 'egg'), 'solid.egg', solid)
    write(os.path.join(folder, 'vip'), 'two.vip',
          vip_archive([(b'dir/', b'', 0), (b'dir/a.txt', body, 8), (b'b.bin', b'stored bytes', 0)]))
    write(os.path.join(folder, 'vip'), 'chunks.vip', vip_archive([(b'c.txt', body * 3, 8)], chunk_size=256))


def thumbs(folder, base):
    """Thumbnail cache files: version 2 over a JPEG, version 3 with a zlib alpha plane."""
    jpeg = open(base, 'rb').read()
    hi = 0x1122334455667788
    head = lambda version, flags, w, h: b'PVTH' + struct.pack('<HHQII', version, flags, hi, w, h)
    write(folder, 'v2.pvth', head(2, 0xC000, 90, 70) + jpeg)
    write(folder, 'v2_legacy.pvth', head(2, 0x0001, 9, 7) + jpeg)
    alpha = zlib.compress(bytes((i * 37) % 256 for i in range(9 * 7)), 6)
    write(folder, 'v3.pvth', head(3, 0xC002, 9, 7) + struct.pack('<II', len(jpeg), len(alpha)) + jpeg + alpha)


def apng(w, h, frames):
    """frames: (fw, fh, x, y, dispose, blend, rgba bytes per pixel); frame 0 is the default image."""
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    out += chunk(b'acTL', struct.pack('>II', len(frames), 0))
    seq = 0
    for i, (fw, fh, x, y, dispose, blend, px) in enumerate(frames):
        out += chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq, fw, fh, x, y, 3 + i, 100, dispose, blend))
        seq += 1
        data = zlib.compress(b''.join(b'\x00' + px * fw for _ in range(fh)))
        if i == 0:
            out += chunk(b'IDAT', data)
        else:
            out += chunk(b'fdAT', struct.pack('>I', seq) + data)
            seq += 1
    return out + chunk(b'IEND', b'')


def gif(w, h, frames):
    """frames: (x, y, fw, fh, index, disposal, delay); four colours, codes written without
    compression (a clear code before every three pixels)."""
    out = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x81, 0, 0) + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    for x, y, fw, fh, index, disposal, delay in frames:
        out += b'\x21\xf9\x04' + bytes([(disposal << 2) | 1]) + struct.pack('<H', delay) + b'\x00\x00'
        out += b'\x2c' + struct.pack('<HHHHB', x, y, fw, fh, 0)
        codes, n = [], fw * fh
        for k in range(n):
            if k % 3 == 0:
                codes.append(4)
            codes.append(index)
        codes.append(5)
        bits, nbits, data = 0, 0, bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 255)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 255)
        out += b'\x02'
        for k in range(0, len(data), 255):
            out += bytes([len(data[k:k + 255])]) + bytes(data[k:k + 255])
        out += b'\x00'
    return out + b'\x3b'


def anim(folder):
    red, green, clear = b'\xff\x00\x00\xff', b'\x00\xff\x00\x80', b'\x00\x00\x00\x00'
    write(folder, 'anim.png', apng(4, 3, [(4, 3, 0, 0, 0, 0, red), (2, 2, 1, 1, 1, 1, green), (3, 1, 1, 2, 2, 0, clear)]))
    write(folder, 'anim_clamped.png', apng(3, 3, [(3, 3, 0, 0, 2, 1, green), (4, 4, 2, 2, 0, 1, red)]))
    write(folder, 'anim.gif', gif(5, 4, [(0, 0, 5, 4, 1, 0, 5), (1, 1, 2, 2, 2, 3, 0), (3, 0, 2, 3, 3, 2, 7), (0, 0, 0, 0, 1, 1, 2)]))
    write(folder, 'anim_zero_screen.gif', gif(0, 0, [(0, 0, 3, 2, 1, 0, 1), (1, 0, 2, 2, 2, 0, 1)]))


def qoi(w, h, channels, pixels):
    """A QOI file of RGBA tuples: each new pixel as one RGBA chunk, repeats as runs."""
    out = b'qoif' + struct.pack('>IIBB', w, h, channels, 0)
    prev, run = None, 0
    for p in pixels:
        if p == prev:
            run += 1
            if run == 62:
                out += bytes([0xC0 | 61])
                run = 0
            continue
        if run:
            out += bytes([0xC0 | (run - 1)])
            run = 0
        out += b'\xff' + bytes(p)
        prev = p
    if run:
        out += bytes([0xC0 | (run - 1)])
    return out + b'\0' * 7 + b'\1'


def qois(folder):
    w, h = 7, 5
    grad = [((x * 36) % 256, (y * 50) % 256, 90, 255) for y in range(h) for x in range(w)]
    alpha = [(r, g, b, (x * 40) % 256) for (r, g, b, _), x in zip(grad, [i % w for i in range(w * h)])]
    write(folder, 'rgb.qoi', qoi(w, h, 3, grad))
    write(folder, 'rgba.qoi', qoi(w, h, 4, alpha))
    write(folder, 'flat.qoi', qoi(16, 16, 4, [(1, 2, 3, 255)] * 256))


def tga(kind, w, h, depth, descriptor, body, cmap=b''):
    entries = len(cmap) // 3
    head = struct.pack('<BBBHHBHHHHBB', 0, 1 if cmap else 0, kind, 0, entries, 24 if cmap else 0, 0, 0,
                       w, h, depth, descriptor)
    return head + cmap + body


def rle(pixels, size):
    """Packets over pixels (bytes of size each), runs across scanlines as TGA 1.0 allowed."""
    out, i, n = b'', 0, len(pixels) // size
    px = [pixels[k * size:(k + 1) * size] for k in range(n)]
    while i < n:
        run = 1
        while i + run < n and run < 128 and px[i + run] == px[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + px[i]
        else:
            out += bytes([0]) + px[i]
        i += run
    return out


def tgas(folder):
    # Every image type and depth FreeImage's reader has a form for, run-length and raw, in
    # the four origins, and 16-bit grey (grey, then alpha).
    w, h = 6, 4
    grey = bytes((x * 40 + y) % 256 for y in range(h) for x in range(w))
    for origin in (0x00, 0x10, 0x20, 0x30):
        write(folder, 'grey16_%02x.tga' % origin, tga(3, w, h, 16, origin | 8, b''.join(bytes([g, 200]) for g in grey)))
    write(folder, 'grey16_rle.tga', tga(11, w, h, 16, 0x28, rle(b''.join(bytes([g // 80 * 80, 255]) for g in grey), 2)))
    write(folder, 'grey8_rle.tga', tga(11, w, h, 8, 0, rle(bytes(g // 64 * 64 for g in grey), 1)))
    bgr = b''.join(bytes([g, 255 - g, 7]) for g in grey)
    write(folder, 'rgb24_rle.tga', tga(10, w, h, 24, 0x10, rle(bgr, 3)))
    write(folder, 'rgb32_rle.tga', tga(10, w, h, 32, 0x28, rle(b''.join(bytes([g, 1, 2, g]) for g in grey), 4)))
    write(folder, 'rgb16_rle.tga', tga(10, w, h, 16, 0x20, rle(b''.join(struct.pack('<H', g * 97) for g in grey), 2)))
    cmap = b''.join(bytes([i * 60, 0, 255 - i * 60]) for i in range(4))
    write(folder, 'mapped_rle.tga', tga(9, w, h, 8, 0, rle(bytes(g % 4 for g in grey), 1), cmap))
    write(folder, 'flat_rle.tga', tga(10, 1, 300, 24, 0x20, bytes([0xFF, 1, 2, 3]) * 2 + bytes([0x80 | 43, 4, 5, 6])))


def dds(folder):
    # A DX10 header over each route (integer, float, packed float, BC1..BC7, a cube) and a
    # legacy bit-mask file; the pixel data are small and patterned.
    def header(w, h, pf_flags, fourcc, dxgi=None, misc=0, mips=1, caps2=0, bits=0, masks=(0, 0, 0, 0)):
        hd = b'DDS ' + struct.pack('<7I', 124, 0x1007, h, w, 0, 0, mips) + b'\0' * 44
        hd += struct.pack('<8I', 32, pf_flags, fourcc, bits, *masks) + struct.pack('<5I', 0x1000, caps2, 0, 0, 0)
        if dxgi is not None:
            hd += struct.pack('<5I', dxgi, 3, misc, 1, 0)
        return hd
    body = bytes((i * 37) & 0xFF for i in range(4096))
    for dxgi in (2, 10, 26, 28, 67, 71, 74, 77, 80, 84, 95, 96, 98, 85, 115):
        write(folder, 'dxgi%d.dds' % dxgi, header(8, 8, 4, 0x30315844, dxgi) + body[:1024])
    write(folder, 'cube.dds', header(4, 4, 4, 0x30315844, 28, misc=4, mips=3) + body[:6 * 84])
    write(folder, 'ati2.dds', header(8, 8, 4, 0x32495441) + body[:64])
    write(folder, 'mask.dds', header(4, 4, 0x41, 0, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) + body[:64])


def clip(folder):
    # A container carrying a small database whose CanvasPreview holds one PNG.
    import sqlite3
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'a.db')
        db = sqlite3.connect(path)
        db.execute('CREATE TABLE CanvasPreview(ImageData BLOB, ImageWidth INTEGER, ImageHeight INTEGER)')
        rows = b''.join(b'\0' + bytes([x * 30, 0, 0]) * 4 for x in range(4))
        db.execute('INSERT INTO CanvasPreview VALUES(?, 4, 4)', (png(4, 4, 8, 2, rows),))
        db.commit()
        db.close()
        data = open(path, 'rb').read()
    head = b'CSFCHUNK' + b'\0' * 16
    chunk = b'CHNKSQLi' + struct.pack('>Q', len(data)) + data
    write(folder, 'a.clip', head + chunk + b'CHNKFoot' + b'\0' * 8)


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == 'images':
        images(folder)
    elif kind == 'icc':
        for name, data in iccs().items():
            write(folder, name, data)
    elif kind == 'jpeg':
        jpegs(folder, sys.argv[3])
    elif kind == 'thumbs':
        thumbs(folder, sys.argv[3])
    elif kind == 'qoi':
        qois(folder)
    elif kind == 'viewer_archives':
        viewer_archives(folder)
    elif kind == 'vzl_readers':
        vzl_readers(folder)
    elif kind == 'anim':
        anim(folder)
    elif kind == 'tga':
        tgas(folder)
    elif kind == 'dds':
        dds(folder)
    elif kind == 'clip':
        clip(folder)
    else:
        sys.exit('unknown seed kind: ' + kind)


if __name__ == '__main__':
    main()
