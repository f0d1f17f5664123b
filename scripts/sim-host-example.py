#!/usr/bin/env python3
"""A minimal host written by hand: synchronises with a QM5786 in boot mode (for example
qm5786sim), runs the set-up sequence, selects the user MAT and programs one 128-byte record.
Usage: scripts/sim-host-example.py PORT"""
import os, select, sys, time, tty


def exchange(fd, command, reply_size, timeout=2.0):
    os.write(fd, bytes(command))
    reply, end = b"", time.monotonic() + timeout
    while len(reply) < reply_size and time.monotonic() < end:
        if select.select([fd], [], [], max(0.0, end - time.monotonic()))[0]:
            reply += os.read(fd, reply_size - len(reply))
    return reply


def with_checksum(command):
    return command + [(-sum(command)) & 0xFF]


fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
for _ in range(31):
    if exchange(fd, [0x00], 1, 1.1) == b"\x00":
        break
else:
    sys.exit("no answer to synchronisation")
steps = [
    ("boot start", [0x55], b"\xe6"),
    ("device selection", with_checksum([0x10, 0x04, 0x30, 0x31, 0x30, 0x31]), b"\x06"),
    ("clock mode selection", with_checksum([0x11, 0x01, 0x00]), b"\x06"),
    ("bit-rate selection", with_checksum([0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 1, 1, 1]), b"\x06"),
    ("bit-rate confirmation", [0x06], b"\x06"),
    ("programming/erasure state", [0x40], b"\x06"),
    ("user MAT selection", [0x43], b"\x06"),
    ("record at 0", with_checksum([0x50, 0, 0, 0, 0] + list(range(128))), b"\x06"),
    ("end record", [0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4], b"\x06"),
]
for name, command, expected in steps:
    reply = exchange(fd, command, len(expected), 45.0 if command == [0x40] else 2.0)
    print(f"{name}: {reply.hex() or 'no reply'}")
    if reply != expected:
        sys.exit(f"{name} failed")
os.close(fd)
print("programmed one record")
