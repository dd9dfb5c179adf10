#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the resource reader's seeds from a compiled resource file:
    fuzz/make_resource_seeds.py build/default/res/muxaphon.res fuzz/corpus/resources
Seed 'res-file' is the whole file (selector 0); each entry of a type the reader parses becomes a
seed for its own parser (the selector byte first, as resources_fuzzer.cpp reads it)."""
import struct
import sys
from pathlib import Path

SELECTOR = {5: 1, 240: 2, 16: 3, 14: 4, 3: 5, 2: 6}  # dialog, init data, version, group icon, icon, bitmap


def read_id(data, pos):
    first = struct.unpack_from("<H", data, pos)[0]
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    while struct.unpack_from("<H", data, pos)[0] != 0:
        pos += 2
    return None, pos + 2


def entries(data):
    pos = 0
    while pos < len(data):
        data_size, header_size = struct.unpack_from("<II", data, pos)
        res_type, _ = read_id(data, pos + 8)
        body = pos + header_size
        yield res_type, data[body:body + data_size]
        pos = (body + data_size + 3) & ~3


def main():
    res, out = Path(sys.argv[1]).read_bytes(), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    (out / "res-file").write_bytes(b"\x00" + res)
    seen = {}
    for res_type, body in entries(res):
        if res_type in SELECTOR:
            n = seen[res_type] = seen.get(res_type, 0) + 1
            (out / f"type{res_type}-{n}").write_bytes(bytes([SELECTOR[res_type]]) + body)
    (out / "text").write_bytes(b"\x07Ger\xc3\xa4t \x80 \xff\xfe")


if __name__ == "__main__":
    main()
