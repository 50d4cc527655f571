#!/usr/bin/env python3
"""Checks that calls go downwards only: every #include "room/..." of a source
file names its own room or one that the room table of docs/design.md lets it
include, the table itself allows no cycle, and every source file lives in a
room of the table. Prints each breach and exits 1 when there is one."""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DESIGN = ROOT / "docs" / "design.md"
SOURCE_SUFFIXES = {".cpp", ".h", ".inc"}
SKIPPED_FOLDERS = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ROOM_NAME = re.compile(r"`([a-z_0-9/]+/)`")


def room_table(design_text):
    """The rooms of the table under "## The rooms": {room: allowed rooms}, or
    None for a room that may include anything."""
    section = design_text.split("## The rooms", 1)[1].split("\n## ", 1)[0]
    rooms = {}
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        allowed = None if cells[2] == "anything" else set(ROOM_NAME.findall(cells[2]))
        for room in ROOM_NAME.findall(cells[0]):
            rooms[room] = allowed
    return rooms


def room_of(path, rooms):
    """The deepest room that holds path (relative to the root), or None."""
    text = path.as_posix()
    holders = [room for room in rooms if text.startswith(room)]
    return max(holders, key=len) if holders else None


def cycle_breaches(rooms):
    """A breach for each room that can reach itself through what it may include."""
    breaches = []
    for start, allowed in rooms.items():
        if allowed is None:
            continue
        seen = set()
        todo = list(allowed)
        while todo:
            room = todo.pop()
            if room == start:
                breaches.append(f"the room table lets {start} include itself through other rooms")
                break
            if room in seen or rooms.get(room) is None:
                continue
            seen.add(room)
            todo.extend(rooms[room])
    return breaches


def source_files():
    for path in sorted(ROOT.rglob("*")):
        relative = path.relative_to(ROOT)
        if path.suffix in SOURCE_SUFFIXES and not SKIPPED_FOLDERS & set(relative.parts):
            yield relative


def include_breaches(rooms):
    breaches = []
    for path in source_files():
        room = room_of(path, rooms)
        if room is None:
            breaches.append(f"{path}: in no room of the room table in docs/design.md")
            continue
        allowed = rooms[room]
        if allowed is None:
            continue
        for included in INCLUDE.findall((ROOT / path).read_text()):
            target = room_of(pathlib.PurePosixPath(included), rooms)
            if target is not None and target != room and target not in allowed:
                breaches.append(f"{path}: includes {included}, but {room} may not include {target}")
    return breaches


def main():
    rooms = room_table(DESIGN.read_text())
    if not rooms:
        print(f"check_layout: no room table in {DESIGN.relative_to(ROOT)}", file=sys.stderr)
        return 1
    breaches = cycle_breaches(rooms) + include_breaches(rooms)
    for breach in breaches:
        print(f"check_layout: {breach}", file=sys.stderr)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
