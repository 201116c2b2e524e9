#!/usr/bin/env python3
"""Prints SipHash test vectors from a plain Python model of the algorithm.

The C++ tests carry these numbers; this model exists to cross-check them and to
derive the 1-3 vectors, which have no published table. Key = 00 01 .. 0f,
message of length n = 00 01 .. (n-1). Output words are little-endian, the
first word first.
"""

import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c_rounds, d_rounds, out_words, k0, k1, msg):
    v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d,
         k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]
    if out_words == 2:
        v[1] ^= 0xee
    tail_start = len(msg) - len(msg) % 8
    blocks = [int.from_bytes(msg[i:i + 8], "little") for i in range(0, tail_start, 8)]
    blocks.append(((len(msg) & 0xff) << 56) | int.from_bytes(msg[tail_start:], "little"))
    for m in blocks:
        v[3] ^= m
        for _ in range(c_rounds):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xee if out_words == 2 else 0xff
    words = []
    for word in range(out_words):
        if word == 1:
            v[1] ^= 0xdd
        for _ in range(d_rounds):
            v = sipround(v)
        words.append(v[0] ^ v[1] ^ v[2] ^ v[3])
    return words


def main():
    key = bytes(range(16))
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    lengths = [int(a) for a in sys.argv[1:]] or [0, 1, 7, 8, 15, 16, 63]
    for c, d, words in ((2, 4, 1), (2, 4, 2), (1, 3, 1), (1, 3, 2)):
        print(f"SipHash-{c}-{d}, {64 * words}-bit")
        for n in lengths:
            out = siphash(c, d, words, k0, k1, bytes(range(n)))
            print(f"  {n:2}: " + ", ".join(f"0x{w:016x}" for w in out))


if __name__ == "__main__":
    main()
