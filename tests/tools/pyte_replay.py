#!/usr/bin/python3
# Replays a program's terminal output through pyte, the screen model that
# console screen readers keep, and prints the screen after each step: the
# steps are separated by NUL bytes in the input, which our output never
# holds. Usage: pyte_replay.py COLUMNS ROWS < output
import sys

import pyte

columns, rows = int(sys.argv[1]), int(sys.argv[2])
screen = pyte.Screen(columns, rows)
stream = pyte.ByteStream(screen)
for step in sys.stdin.buffer.read().split(b"\0"):
    stream.feed(step)
    for line in screen.display:
        print(line.rstrip())
    print("\f")
