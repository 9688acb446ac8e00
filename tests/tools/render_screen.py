#!/usr/bin/python3
"""Draws what a program wrote on a terminal through pyte, a terminal emulator, and prints the
screen: one line per row, without the blanks that end it, then "CURSOR row column".

Usage: render_screen.py FILE COLUMNS ROWS [OFFSET COLUMNS2]
FILE holds the bytes as written; with OFFSET, the window becomes COLUMNS2 wide after that many
bytes, as a resize would make it."""
import sys

import pyte


def main():
    data = open(sys.argv[1], "rb").read()
    columns, rows = int(sys.argv[2]), int(sys.argv[3])
    split = int(sys.argv[4]) if len(sys.argv) > 5 else len(data)
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(data[:split])
    if len(sys.argv) > 5:
        screen.resize(rows, int(sys.argv[5]))
        stream.feed(data[split:])
    for line in screen.display:
        print(line.rstrip())
    print("CURSOR %d %d" % (screen.cursor.y, screen.cursor.x))


if __name__ == "__main__":
    main()
