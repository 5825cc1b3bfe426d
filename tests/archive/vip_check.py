#!/usr/bin/env python3
"""An independent reading of a container of the archive library's own format.

Usage: vip_check.py ARCHIVE [--password P]

Checks the end record's SHA-256 over everything before it, then for every
entry its local record against the central one, every chunk's MAC
(HMAC-SHA-256 with keys from PBKDF2-HMAC-SHA-256), decrypts (AES-256 with a
little-endian 128-bit counter), inflates raw DEFLATE and compares every
chunk CRC and the entry CRC. Prints one line per entry and "ok"; exits 1 on
the first mismatch."""
import hashlib, hmac, os, struct, sys, zlib
try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    print("FAIL the Python module cryptography is missing: install the Debian package python3-cryptography")
    sys.exit(1)


def fail(msg):
    print("FAIL", msg)
    sys.exit(1)


def volumes(path):
    data = open(path, "rb").read()
    tail = data[-65536:]
    pos = -1
    for p in range(len(tail) - 84, -1, -1):
        if tail[p:p + 4] == b"VI\x05\x06" and struct.unpack_from("<H", tail, p + 4)[0] and struct.unpack_from("<H", tail, p + 6)[0] >= 84:
            pos = p
            break
    if pos < 0:
        fail("no end record")
    end = tail[pos:pos + 84]
    last = struct.unpack_from("<H", end, 8)[0]
    dot = path.rfind(".")
    base = path if dot < 0 else path[:dot]
    parts = [open("%s.v%02u" % (base, k), "rb").read() for k in range(1, last + 1)]
    stream = b"".join(parts) + data
    end_at = len(stream) - len(data) + (len(data) - len(tail)) + pos
    return stream, end_at, end


def keystream_xor(key, start, data):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    n = (len(data) + 15) // 16
    counters = b"".join(((start + i) & ((1 << 128) - 1)).to_bytes(16, "little") for i in range(n))
    ks = enc.update(counters)
    return bytes(a ^ b for a, b in zip(data, ks))


def main():
    path = sys.argv[1]
    password = sys.argv[sys.argv.index("--password") + 1].encode() if "--password" in sys.argv else None
    stream, end_at, end = volumes(path)
    digest = end[44:76]
    if digest != b"\0" * 32 and hashlib.sha256(stream[:end_at]).digest() != digest:
        fail("archive hash")
    count, _, index_size, index_offset = struct.unpack_from("<QQQQ", end, 12)
    pos = index_offset
    for n in range(count):
        central = stream[pos:pos + 74]
        if central[:4] != b"VI\x01\x02":
            fail("central signature %d" % n)
        (flags, method, _enc, stored, size, crc, chunk_size, chunks, name_len) = struct.unpack_from("<HHHQQIIHH", central, 6)
        local_offset = struct.unpack_from("<Q", central, 64)[0]
        name = stream[pos + 74:pos + 74 + name_len].decode()
        pos += 74 + name_len
        local = stream[local_offset:local_offset + 64]
        if local[:4] != b"VI\x03\x04" or local[4:60] != central[4:60]:
            fail("local record of %s" % name)
        at = local_offset + 64 + name_len
        table = []
        if chunks >= 2:
            for i in range(chunks):
                table.append(struct.unpack_from("<QII", stream, at))
                at += 16
        encrypted = flags & 1
        keys = None
        if encrypted:
            salt = stream[at:at + 32]
            at += 32
            if password is None:
                fail("%s is encrypted" % name)
            km = hashlib.pbkdf2_hmac("sha256", password, salt, 600000, 64)
            keys = (km[:32], km[32:])
        plain_all = b""
        stride = chunk_size // 8
        pieces = table if table else [(stored - (64 if encrypted else 0), size, crc)] if size else []
        for i, (slen, plen, pcrc) in enumerate(pieces):
            data = stream[at:at + slen]
            at += slen
            if encrypted:
                mac = stream[at:at + 32]
                at += 32
                if hmac.new(keys[1], data, hashlib.sha256).digest() != mac:
                    fail("MAC of %s chunk %d" % (name, i))
                data = keystream_xor(keys[0], i * stride + 1 if table else 1, data)
            if plen != slen and method != 0:
                data = zlib.decompress(data, -15)
            if len(data) != plen or zlib.crc32(data) != pcrc:
                fail("chunk %d of %s" % (i, name))
            plain_all += data
        if len(plain_all) != size or (size and zlib.crc32(plain_all) != crc):
            fail("content of %s" % name)
        print("entry %s size=%d chunks=%d method=%d encrypted=%d" % (name, size, chunks, method, encrypted))
    if pos - index_offset != index_size:
        fail("index size")
    print("ok")


main()
