#!/usr/bin/env python3
"""The device end for read_timing.exe: makes a pseudo-terminal, prints its path, and answers
each case byte ('S', 'O': nothing; 'P': 7 bytes after 200 ms; 'F': 32 bytes at once)."""
import os, select, sys, time, tty

master, slave = os.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    ready, _, _ = select.select([master], [], [], 0.5)
    if not ready:
        continue
    try:
        data = os.read(master, 64)
    except OSError:
        break
    for b in data:
        if b == ord('P'):
            time.sleep(0.2)
            os.write(master, bytes(range(1, 8)))
        elif b == ord('F'):
            os.write(master, bytes(range(32)))
        elif b == ord('F') + 100:
            sys.exit(0)
