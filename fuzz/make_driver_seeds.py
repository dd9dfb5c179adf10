#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes seeds for fuzz_driver: fuzz/make_driver_seeds.py fuzz/corpus/driver
Each seed holds the texts of a device directory as driver_fuzzer.cpp takes them (vendor, device,
irq, resource, config, each ended by a backslash and one more character; a backslash inside
doubled), then the numbers it takes from the end of the input, last one first."""
import struct
import sys
from pathlib import Path

ZERO_LINE = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"


def text(data: bytes) -> bytes:
    return data.replace(b"\\", b"\\\\") + b"\\|"


def config(device, bars, irq=16):
    space = bytearray(256)
    # command: I/O and memory decoding and bus master on, as firmware leaves a card it has set up
    struct.pack_into("<HHH", space, 0, 0x109E, device, 0x0007)
    space[0x0B] = 0x04  # multimedia controller
    for index, value in bars.items():
        struct.pack_into("<I", space, 0x10 + 4 * index, value)
    space[0x3C], space[0x3D] = irq, 1
    return bytes(space)


def resource(lines):
    out = ""
    for index in range(7):
        start, end, flags = lines.get(index, (0, 0, 0))
        out += f"0x{start:016x} 0x{end:016x} 0x{flags:016x}\n" if index in lines else ZERO_LINE
    return out.encode()


def seed(device, resource_lines, bars, numbers):
    body = (text(b"0x109e\n") + text(b"0x%04x\n" % device) + text(b"16\n") + text(resource(resource_lines))
            + text(config(device, bars)))
    return body + bytes(reversed(numbers))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    memory = {0: (0xE0000000, 0xE0000FFF, 0x40200)}
    io = {1: (0xE000, 0xE0FF, 0x40101)}
    # Region files: resource0 of 4 KiB, the others absent, no hostile file; open Bt878 card 0,
    # resource0 kept at its size; then a few steps.
    region_numbers = [1, 1, 0, 0, 0]
    steps = [0, 0x10, 0x00, 0, 2, 0x04, 0x02, 0]
    seeds = {
        "bt878-memory": seed(0x036E, memory, {0: 0xE0000008}, region_numbers + [2, 0, 0, 0, 0, 0, 0] + steps),
        "bt848-memory-and-io": seed(0x0350, {**memory, **io}, {0: 0xE0000008, 1: 0xE001},
                                    [1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] + steps),
        "bt878-interrupt-wanted": seed(0x036E, memory, {0: 0xE0000008}, region_numbers + [2, 0, 1, 0, 0, 0, 0]),
        "fifo-as-config": seed(0x036E, memory, {0: 0xE0000008}, [1, 1, 0, 0, 5, 2, 0, 0, 0, 0, 0]),
        "resource0-links-out": seed(0x036E, memory, {0: 0xE0000008}, [1, 1, 0, 0, 6, 2, 0, 0, 0, 0, 0]),
        "resource0-shrinks-while-mapped": seed(0x036E, memory, {0: 0xE0000008},
                                               region_numbers + [2, 0, 0, 0, 0, 0, 3] + steps),
        "region-file-short": seed(0x036E, memory, {0: 0xE0000008}, [2, 0, 0x10, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0]),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
