#!/usr/bin/env python3
"""Checks lea-kat against an outside oracle: the modes over AES against the
cryptography package (python3-cryptography), on every set and GHASH form
lea-kat lists, and LEA's modes for the same bytes in every set and form.
Usage: check.py PATH/TO/lea-kat; exit 0 when every answer agrees."""
import random
import subprocess
import sys

try:
    from cryptography.hazmat.primitives.ciphers import algorithms
    from cryptography.hazmat.primitives.ciphers.aead import AESCCM, AESGCM
    from cryptography.hazmat.primitives.cmac import CMAC
except ImportError:
    sys.exit("check.py needs the Debian package python3-cryptography")


def hx(b):
    return b.hex() if b else "-"


def lines_and_oracle(rng):
    """(request without set/ghash, expected answer or None) pairs."""
    cases = []
    for klen in (16, 24, 32):
        key = rng.randbytes(klen)
        for n in list(range(0, 101, 3)) + [100]:
            data = rng.randbytes(n)
            for ivlen in (12, 8, 20):
                iv, aad = rng.randbytes(ivlen), rng.randbytes(n % 21)
                ct = AESGCM(key).encrypt(iv, data, aad or None)
                for pieces in (1, 15, 16, 17):
                    cases.append((f"gcm-enc key={hx(key)} iv={hx(iv)} aad={hx(aad)} taglen=16 pieces={pieces} data={hx(data)}",
                                  f"out={hx(ct[:n])} tag={hx(ct[n:])} rc=0"))
                cases.append((f"gcm-dec key={hx(key)} iv={hx(iv)} aad={hx(aad)} tag={hx(ct[n:])} pieces=17 data={hx(ct[:n])}",
                              f"out={hx(data)} tag=- rc=0"))
            c = CMAC(algorithms.AES(key))
            c.update(data)
            mac = c.finalize()
            for pieces in (1, 15, 16, 17):
                cases.append((f"cmac key={hx(key)} taglen=16 pieces={pieces} data={hx(data)}", f"out=- tag={hx(mac)} rc=0"))
            for nlen, tlen in ((7, 4), (12, 10), (13, 16)):
                nonce, aad = rng.randbytes(nlen), rng.randbytes(n % 17)
                ct = AESCCM(key, tag_length=tlen).encrypt(nonce, data, aad)
                cases.append((f"ccm-enc key={hx(key)} iv={hx(nonce)} aad={hx(aad)} taglen={tlen} data={hx(data)}",
                              f"out={hx(ct[:n])} tag={hx(ct[n:])} rc=0"))
                cases.append((f"ccm-dec key={hx(key)} iv={hx(nonce)} aad={hx(aad)} tag={hx(ct[n:])} data={hx(ct[:n])}",
                              f"out={hx(data)} tag=- rc=0"))
    key = rng.randbytes(16)
    for alen in (65279, 65280):
        aad, nonce, data = rng.randbytes(alen), rng.randbytes(13), rng.randbytes(33)
        ct = AESCCM(key, tag_length=16).encrypt(nonce, data, aad)
        cases.append((f"ccm-enc key={hx(key)} iv={hx(nonce)} aad={hx(aad)} taglen=16 data={hx(data)}",
                      f"out={hx(ct[:33])} tag={hx(ct[33:])} rc=0"))
        ct = AESGCM(key).encrypt(nonce[:12], data, aad)
        cases.append((f"gcm-enc key={hx(key)} iv={hx(nonce[:12])} aad={hx(aad)} taglen=16 pieces=16 data={hx(data)}",
                      f"out={hx(ct[:33])} tag={hx(ct[33:])} rc=0"))
    # Invalid CCM arguments: nonce lengths 6 and 14, tag lengths 2, 5 and 18.
    for nlen, tlen in ((6, 16), (14, 16), (13, 2), (13, 5), (13, 18)):
        cases.append((f"ccm-enc key={hx(key)} iv={hx(rng.randbytes(nlen))} taglen={tlen} data=00", "out=- tag=- rc=1"))
    return cases


def run(tool, requests):
    p = subprocess.run([tool, "--batch"], input="\n".join(requests) + "\n", capture_output=True, text=True, check=True)
    return p.stdout.splitlines()


def main():
    tool = sys.argv[1]
    sets = subprocess.run([tool, "--sets"], capture_output=True, text=True, check=True).stdout.split()
    kernels = [s for s in sets if not s.startswith("ghash:")]
    forms = [s.split(":")[1] for s in sets if s.startswith("ghash:")]
    cases = lines_and_oracle(random.Random(113))
    bad = 0
    reference = None
    for kernel in kernels:
        for form in forms:
            tail = f" set={kernel} ghash={form}"
            got = run(tool, [req + tail + " cipher=aes" for req, _ in cases])
            for (req, want), answer in zip(cases, got):
                if answer != want:
                    bad += 1
                    if bad < 5:
                        print(f"{kernel}/{form}: {req[:80]}...\n  got  {answer[:100]}\n  want {want[:100]}")
            lea = run(tool, [req + tail for req, _ in cases])
            if reference is None:
                reference = lea
            elif lea != reference:
                bad += 1
                print(f"{kernel}/{form}: LEA answers differ from {kernels[0]}/{forms[0]}")
    print(f"{len(cases)} cases x {len(kernels)} sets x {len(forms)} GHASH forms: {'all agree' if not bad else f'{bad} differ'}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
