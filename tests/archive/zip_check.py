#!/usr/bin/env python3
"""An independent reading of a ZIP archive (or split set) the library wrote.

    zip_check.py ARCHIVE [--password P] [--root DIR]

Parses the end records, the central directory and every local header with struct,
decrypts (traditional PKWARE with its own key schedule; WinZip AES with hashlib's
PBKDF2, hmac and python3-cryptography's AES over little-endian counters), inflates
with zlib, checks CRC and sizes, and with --root compares each entry with the file
of the same name below DIR. Prints one JSON object; exit 1 when any check failed.
"""
import hashlib
import hmac
import json
import os
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


class Volumes:
    """The volumes of a set as one stream: base.z01, base.z02, ... then the archive."""

    def __init__(self, path):
        base, _ = os.path.splitext(path)
        names, i = [], 1
        while os.path.exists('%s.z%02d' % (base, i)):
            names.append('%s.z%02d' % (base, i))
            i += 1
        names.append(path)
        self.names = names
        self.sizes = [os.path.getsize(n) for n in names]
        self.starts = []
        at = 0
        for s in self.sizes:
            self.starts.append(at)
            at += s
        self.files = [open(n, 'rb') for n in names]

    def absolute(self, disk, offset):
        return self.starts[disk] + offset

    def read(self, at, n):
        out = bytearray()
        while n > 0:
            disk = max(i for i, s in enumerate(self.starts) if s <= at)
            f = self.files[disk]
            f.seek(at - self.starts[disk])
            piece = f.read(min(n, self.sizes[disk] - (at - self.starts[disk])))
            if not piece:
                raise ValueError('read past the end of the set')
            out += piece
            at += len(piece)
            n -= len(piece)
        return bytes(out)


CRC_TABLE = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (0xEDB88320 ^ (c >> 1)) if c & 1 else c >> 1
    CRC_TABLE.append(c)


class Traditional:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for b in password:
            self.update(b)

    def update(self, b):
        k = self.k
        k[0] = (k[0] >> 8) ^ CRC_TABLE[(k[0] ^ b) & 0xFF]
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = (k[2] >> 8) ^ CRC_TABLE[(k[2] ^ (k[1] >> 24)) & 0xFF]

    def decrypt(self, data):
        out = bytearray(len(data))
        for i, c in enumerate(data):
            t = (self.k[2] | 2) & 0xFFFF
            p = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
            self.update(p)
            out[i] = p
        return bytes(out)


class AesCtr:
    def __init__(self, key):
        self.enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        self.counter = 0
        self.stream = b''

    def apply(self, data):
        while len(self.stream) < len(data):
            need = (len(data) - len(self.stream) + 15) // 16
            blocks = b''.join(struct.pack('<QQ', self.counter + i + 1, 0) for i in range(need))
            self.counter += need
            self.stream += self.enc.update(blocks)
        out = bytes(a ^ b for a, b in zip(data, self.stream[:len(data)])) if len(data) < 4096 else \
            (int.from_bytes(data, 'little') ^ int.from_bytes(self.stream[:len(data)], 'little')).to_bytes(len(data), 'little')
        self.stream = self.stream[len(data):]
        return out


def extras(blob):
    out, at = {}, 0
    while at + 4 <= len(blob):
        tag, size = struct.unpack_from('<HH', blob, at)
        out[tag] = blob[at + 4:at + 4 + size]
        at += 4 + size
    return out


def main(argv):
    path = argv[1]
    password = None
    root = None
    i = 2
    while i < len(argv):
        if argv[i] == '--password':
            password = argv[i + 1].encode('utf-8')
            i += 2
        elif argv[i] == '--root':
            root = argv[i + 1]
            i += 2
        else:
            raise SystemExit('unknown option ' + argv[i])
    v = Volumes(path)
    errors = []
    last = v.files[-1]
    last.seek(0)
    tail = last.read()
    eocd = tail.rfind(b'PK\x05\x06')
    if eocd < 0:
        raise SystemExit('no end record')
    (_, this_disk, cd_disk, on_disk, count, cd_size, cd_offset, comment_len) = struct.unpack_from('<IHHHHIIH', tail, eocd)
    report = {'volumes': v.sizes, 'eocd': {'disk': this_disk, 'cd_disk': cd_disk, 'count': count,
                                             'cd_size': cd_size, 'cd_offset': cd_offset, 'comment': comment_len},
              'zip64_end': None, 'entries': [], 'errors': errors}
    first = v.files[0]
    first.seek(0)
    report['spanning'] = first.read(4) == b'PK\x07\x08'
    if eocd >= 20 and tail[eocd - 20:eocd - 16] == b'PK\x06\x07':
        _, z_disk, z_offset, total_disks = struct.unpack_from('<IIQI', tail, eocd - 20)
        rec = v.read(v.absolute(z_disk, z_offset), 56)
        (sig, _, made, need, disk, cd_disk, on_disk, count, cd_size, cd_offset) = struct.unpack('<IQHHIIQQQQ', rec)
        if sig != 0x06064B50:
            errors.append('bad Zip64 end record')
        report['zip64_end'] = {'disk': disk, 'cd_disk': cd_disk, 'count': count, 'cd_size': cd_size,
                               'cd_offset': cd_offset, 'locator_disk': z_disk, 'total_disks': total_disks}
    cd = v.read(v.absolute(cd_disk, cd_offset), cd_size)
    at = 0
    while at < len(cd):
        (sig, made, need, flags, method, dtime, ddate, crc, csize, usize, nlen, xlen, clen, disk, iattr, eattr,
         offset) = struct.unpack_from('<IHHHHHHIIIHHHHHII', cd, at)
        if sig != 0x02014B50:
            errors.append('bad central header at %d' % at)
            break
        name = cd[at + 46:at + 46 + nlen]
        ex = extras(cd[at + 46 + nlen:at + 46 + nlen + xlen])
        at += 46 + nlen + xlen + clen
        e = {'name': name.decode('utf-8', 'replace'), 'name_hex': name.hex(), 'made': made, 'need': need,
             'flags': flags, 'method': method, 'crc': crc, 'dos_year': 1980 + (ddate >> 9), 'attr': eattr,
             'zip64': 1 in ex, 'extra_tags': sorted(ex.keys())}
        if 1 in ex:
            usize, csize, offset, disk = struct.unpack('<QQQI', ex[1])
        e.update({'csize': csize, 'usize': usize, 'disk': disk, 'offset': offset})
        if 0x000A in ex:
            mtime, atime, ctime = struct.unpack_from('<QQQ', ex[0x000A], 8)
            e['ntfs_mtime'] = mtime
        aes = None
        if 0x9901 in ex:
            vendor, vid, strength, real = struct.unpack('<H2sBH', ex[0x9901])
            aes = {'vendor_version': vendor, 'vendor': vid.decode(), 'strength': strength, 'method': real}
            e['aes'] = aes
        start = v.absolute(disk, offset)
        lh = v.read(start, 30)
        (lsig, lneed, lflags, lmethod, ltime, ldate, lcrc, lcsize, lusize, lnlen, lxlen) = struct.unpack('<IHHHHHIIIHH', lh)
        if lsig != 0x04034B50:
            errors.append('%s: bad local header' % e['name'])
            report['entries'].append(e)
            continue
        lname = v.read(start + 30, lnlen)
        lex = extras(v.read(start + 30 + lnlen, lxlen))
        e['local_zip64'] = 1 in lex
        e['header_end_in_volume'] = offset + 30 + lnlen + lxlen
        if e['header_end_in_volume'] > v.sizes[disk]:
            errors.append('%s: local header crosses a volume' % e['name'])
        if 1 in lex:
            lusize, lcsize = struct.unpack('<QQ', lex[1])
        for what, a, b in (('name', lname, name), ('method', lmethod, method), ('flags', lflags, flags),
                           ('crc', lcrc, crc), ('csize', lcsize, csize), ('usize', lusize, usize),
                           ('version', lneed, need), ('time', (ltime, ldate), (dtime, ddate))):
            if a != b:
                errors.append('%s: local %s differs from the central one' % (e['name'], what))
        if lflags & 0x0008:
            errors.append('%s: data descriptor' % e['name'])
        data_at = start + 30 + lnlen + lxlen
        left = csize
        real_method = method
        decrypt = None
        auth = None
        if flags & 1:
            if password is None:
                errors.append('%s: encrypted, no password given' % e['name'])
                report['entries'].append(e)
                continue
            if method == 99:
                if not aes:
                    errors.append('%s: method 99 without AES field' % e['name'])
                    report['entries'].append(e)
                    continue
                keylen = {1: 16, 2: 24, 3: 32}[aes['strength']]
                salt = v.read(data_at, keylen // 2)
                verifier = v.read(data_at + keylen // 2, 2)
                e['salt'] = salt.hex()
                derived = hashlib.pbkdf2_hmac('sha1', password, salt, 1000, 2 * keylen + 2)
                if derived[2 * keylen:] != verifier:
                    errors.append('%s: password verifier differs' % e['name'])
                    report['entries'].append(e)
                    continue
                data_at += keylen // 2 + 2
                left = csize - keylen // 2 - 2 - 10
                e['aes_overhead'] = keylen // 2 + 12
                real_method = aes['method']
                ctr = AesCtr(derived[:keylen])
                auth = hmac.new(derived[keylen:2 * keylen], digestmod='sha1')
                code = v.read(data_at + left, 10)

                def decrypt(chunk, ctr=ctr, auth=auth):
                    auth.update(chunk)
                    return ctr.apply(chunk)
            else:
                t = Traditional(password)
                head = t.decrypt(v.read(data_at, 12))
                e['check_byte_ok'] = head[11] == (crc >> 24)
                if not e['check_byte_ok']:
                    errors.append('%s: check byte differs' % e['name'])
                data_at += 12
                left = csize - 12
                decrypt = t.decrypt
        inflater = zlib.decompressobj(-15) if real_method == 8 else None
        got_crc, got_size = 0, 0
        digest = hashlib.sha256()
        pos = data_at
        while left > 0:
            n = min(left, 1 << 20)
            chunk = v.read(pos, n)
            pos += n
            left -= n
            if decrypt:
                chunk = decrypt(chunk)
            if inflater:
                chunk = inflater.decompress(chunk)
            got_crc = zlib.crc32(chunk, got_crc)
            got_size += len(chunk)
            digest.update(chunk)
        if inflater:
            rest = inflater.flush()
            got_crc = zlib.crc32(rest, got_crc)
            got_size += len(rest)
            digest.update(rest)
            if not inflater.eof:
                errors.append('%s: deflate stream does not end' % e['name'])
        if auth is not None and auth.digest()[:10] != code:
            errors.append('%s: authentication code differs' % e['name'])
        want_crc = crc if method != 99 else None
        if method == 99 and crc != 0:
            errors.append('%s: AE-2 entry with a CRC' % e['name'])
        if want_crc is not None and got_crc != want_crc:
            errors.append('%s: CRC differs' % e['name'])
        if got_size != usize:
            errors.append('%s: size differs' % e['name'])
        e['sha256'] = digest.hexdigest()
        e['data_crc'] = got_crc
        if root is not None and not name.endswith(b'/'):
            source = os.path.join(os.fsencode(root), name)
            h = hashlib.sha256()
            try:
                with open(source, 'rb') as f:
                    for piece in iter(lambda: f.read(1 << 20), b''):
                        h.update(piece)
            except OSError as err:
                errors.append('%s: source unreadable: %s' % (e['name'], err))
            if h.hexdigest() != e['sha256']:
                errors.append('%s: content differs from the source' % e['name'])
        report['entries'].append(e)
    if len(report['entries']) != (report['zip64_end'] or report['eocd'])['count']:
        errors.append('entry count differs from the end record')
    json.dump(report, sys.stdout)
    sys.stdout.write('\n')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
