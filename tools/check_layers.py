#!/usr/bin/env python3
"""Lists every #include that crosses from one room to another and fails on one
that goes up the order the libraries link in:

    tarquel < common < link < scan < writes, scripts, forms, automation < shell

A room includes itself and any room below; the four rooms of one level do not
include each other; a room's ui/ sits above the room and may include the ui/
of lower rooms, but no room's own logic includes widgets. Exit status 1 when
something goes up, with each such line named.

    tools/check_layers.py [--root DIR] [--quiet]
"""
import argparse
import os
import re
import sys
from collections import Counter

LEVELS = {
    'tarquel': 0,
    'common': 1,
    'link': 2,
    'scan': 3,
    'writes': 4,
    'scripts': 4,
    'forms': 4,
    'automation': 4,
    'shell': 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc')


def layer_of(relpath):
    """(room, is_ui) for a path relative to the root, or None outside rooms."""
    parts = relpath.replace(os.sep, '/').split('/')
    if len(parts) < 2 or parts[0] not in LEVELS:
        return None
    return parts[0], len(parts) > 2 and parts[1] == 'ui'


def target_of(root, source_dir, name):
    """The layer an included name lands in: a path from the root ("scan/...")
    or one relative to the including file; None for anything else."""
    for base in (root, source_dir):
        path = os.path.normpath(os.path.join(base, name))
        rel = os.path.relpath(path, root)
        if not rel.startswith('..') and os.path.exists(path):
            return layer_of(rel), rel
    # A name that does not exist (yet) still counts by its first folder.
    return layer_of(name), name


def allowed(source, target):
    (room, ui), (to_room, to_ui) = source, target
    if to_ui and not ui:
        return False
    if room == to_room:
        return True
    return LEVELS[to_room] < LEVELS[room]


def label(layer):
    return layer[0] + ('/ui' if layer[1] else '')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--quiet', action='store_true')
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    edges = Counter()
    upward = []
    upward_edges = set()
    for room in sorted(LEVELS):
        for folder, dirs, files in os.walk(os.path.join(root, room)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCES):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, root)
                source = layer_of(rel)
                with open(path, encoding='utf-8', errors='replace') as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target, target_rel = target_of(root, folder, match.group(1))
                        if target is None or target == source:
                            continue
                        edges[(label(source), label(target))] += 1
                        if not allowed(source, target):
                            upward_edges.add((label(source), label(target)))
                            upward.append(f'{rel}:{number}: {label(source)} includes {target_rel}')

    if not args.quiet:
        for (source, target), count in sorted(edges.items()):
            mark = '!' if (source, target) in upward_edges else ' '
            print(f'{mark} {source:>14} -> {target:<14} {count:4d}')
    for line in upward:
        print('upward include: ' + line)
    if upward:
        print(f'{len(upward)} upward includes')
        return 1
    print(f'{sum(edges.values())} includes across rooms, none upward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
