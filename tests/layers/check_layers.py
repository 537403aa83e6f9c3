#!/usr/bin/python3
"""Fails when a source file includes a layer above or beside its own.

Reads the `#include "..."` lines of every source file under the layer
folders of a checkout and prints each include that reaches outside the pairs
of LAYERS, as `file:line: includes "x" (layer a may not include layer b)`.
Exit status 0 when there is none, 1 otherwise, 2 on bad usage.

Tests, benchmarks and fuzz harnesses are not read: they drive the layers from
outside, with the program object running, and may reach any of them.
"""
import os
import re
import sys

# Each layer and the layers its files may include besides its own, bottom to
# top. The add-in sees the core only through the host interface's
# declarations (its header sits with the program object); the hosts and the
# launcher load the core at run time and include none of it.
LAYERS = {
    'platform': (),
    'base': ('platform',),
    'annotation': ('base', 'platform'),
    'net': ('base', 'platform'),
    'editor': ('annotation', 'net', 'base', 'platform'),
    'output': ('editor', 'annotation', 'net', 'base', 'platform'),
    'upload': ('editor', 'annotation', 'net', 'base', 'platform'),
    'app': ('output', 'upload', 'editor', 'annotation', 'net', 'base', 'platform'),
    'ieaddin': ('app', 'platform'),
    'elevreg': ('platform',),
    'hosts': ('platform',),
}

# Every layer is a folder of its own.
FOLDER_LAYERS = {}
UNIT_LAYERS = {}

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to the checkout ("editor/uEditor.h"),
    or None when it lies outside the layers."""
    unit = os.path.splitext(path)[0]
    if unit in UNIT_LAYERS:
        return UNIT_LAYERS[unit]
    folder = path.split('/', 1)[0]
    if folder in FOLDER_LAYERS:
        return FOLDER_LAYERS[folder]
    return folder if folder in LAYERS else None


def source_files(root):
    folders = sorted(set(LAYERS) | set(FOLDER_LAYERS))
    for folder in folders:
        top = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')


def violations(root):
    """(file, line number, include, message) of every include outside the pairs."""
    found = []
    for path in source_files(root):
        own = layer_of(path)
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if '/' not in target:
                    continue  # beside the including file: its own folder
                other = layer_of(target)
                if other is None:
                    found.append((path, number, target, 'outside the layers'))
                elif other != own and other not in LAYERS[own]:
                    found.append((path, number, target, f'layer {own} may not include layer {other}'))
    return found


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(f'usage: {argv[0]} <checkout>', file=sys.stderr)
        return 2
    found = violations(argv[1])
    for path, number, target, why in found:
        print(f'{path}:{number}: includes "{target}" ({why})')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
