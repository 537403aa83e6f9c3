#!/usr/bin/python3
"""Fails when a source file includes a layer above or beside its own.

    check_layers.py <checkout> [<build>]

Two readings, each printing what reaches outside the pairs of LAYERS:

- The text of every file in the layer folders (whatever its suffix; only the
  READMEs are left out), read as the preprocessor reads it: lines joined at
  a backslash before the line's end, comments taken for the blank they are
  (string and character literals kept whole, so a "/*" inside one opens
  none), and a directive begun by `#` or its digraph `%:` as the first token
  of a line. Each `include`, `include_next` and `import` directive's header
  is placed as the compiler would place it (beside the including file, else
  from the checkout's root) with its path normalised, so
  "platform/../app/x.h" is app/x.h. An include named through a macro cannot
  be placed from the text and is refused where it stands. Printed as
  `file:line: includes "x" (layer a may not include layer b)`, the line
  where the directive's `#` stands.
- With the build folder, what the compiler itself read: the dependency
  records ninja keeps of every object it compiled (`ninja -t deps`, with
  the ninja that $OL_NINJA names, else the one on the path). Every header a
  translation unit of a layer read, through whatever include, must lie in a
  layer that one may use (its own or one below; for a layer that READS
  names, only its own files and those named there). Printed once for each
  translation unit, naming the first such file it read, as
  `file: reads x (layer a may not include layer b) and n more files beyond
  its layers`.

Exit status 0 when nothing reaches outside, 1 otherwise, 2 on bad usage.

Tests, benchmarks and fuzz harnesses are not checked: they drive the layers
from outside, with the program object running, and may reach any of them.
"""
import os
import re
import subprocess
import sys

# Each layer and the layers its files may include besides its own, bottom to
# top. The add-in sees the core only through the host interface's
# declarations (its header sits with the program object, and ONLY below
# holds the add-in to it); the hosts and the launcher load the core at run
# time and include none of it.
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

# Where a layer may use only some files of a layer it may include: the
# add-in takes nothing of the program object's layer but the host
# interface's declarations.
ONLY = {
    ('ieaddin', 'app'): ('app/uDLLMain.h',),
}

# What a layer's translation units may read at all, besides its own files,
# where that is less than the layers below it: the add-in reads the platform,
# the host interface's declarations and exactly the headers those include
# (both of the base layer, which include no header of the checkout). Every
# file named here may include only what is named here, so the list holds
# whatever the add-in reads through them.
READS = {
    'ieaddin': ('platform/', 'app/uDLLMain.h', 'base/uExport.h', 'base/uReaderStream.h'),
}

# Folders of the checkout whose files a layer's translation unit may read
# although they are no layer: the precompiled header's list of Qt headers.
TOOL_FOLDERS = ('cmake',)

# A directive's first token at the start of a line (`#` or its digraph),
# the directive and what follows it.
DIRECTIVE = re.compile(r'^[ \t\f\v]*(?:#|%:)[ \t\f\v]*(include_next|include|import)(?![\w$])[ \t\f\v]*(.*)$')
# A backslash, perhaps followed by blanks, at the end of a line: the line
# goes on in the next one.
SPLICE = re.compile(r'^(.*)\\[ \t\f\v]*$')
# The tokens of a text as far as comments go: a comment, a raw string, a
# word, a number (its ' a digit separator), a string or character literal,
# a run of anything else.
TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<raw>(?<![\w$])(?:u8|[uUL])?R"(?P<delimiter>[^ ()\\\t\v\f\n"]{0,16})\(.*?(?:\)(?P=delimiter)"|\Z))
  | [A-Za-z_$][\w$]*
  | \.?[0-9](?:[eEpP][+-]|'[\w]|[\w.])*
  | "(?:\\.|[^"\\\n])*"
  | '(?:\\.|[^'\\\n])*'
  | [^"'/\w$.]+
  | .
''', re.S | re.X)
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r'^<([^>]+)>')
# The headers of a translation unit in ninja's dependency records: the
# object's line, then one indented line per file it read.
DEPS_RECORD = re.compile(r'^(\S.*): #deps \d+')


def layer_of(path):
    """The layer of a path relative to the checkout ("editor/uEditor.h"),
    or None when it lies outside the layers."""
    folder = path.split('/', 1)[0]
    return folder if folder in LAYERS else None


def reachable(layer):
    """The layers a layer's files may read, directly or through the headers
    they include: its own and every layer below, following the pairs."""
    seen = {layer}
    todo = [layer]
    while todo:
        for lower in LAYERS[todo.pop()]:
            if lower not in seen:
                seen.add(lower)
                todo.append(lower)
    return seen


def why_not(own, other, target=None):
    """Why a file of layer `own` may not include `other` (a layer or None),
    the file `target` of it when known, or None when it may."""
    if other is None:
        return 'outside the layers'
    if other != own and other not in LAYERS[own]:
        return f'layer {own} may not include layer {other}'
    only = ONLY.get((own, other))
    if only and target is not None and target not in only:
        return f'layer {own} may include of layer {other} only {", ".join(only)}'
    return None


def in_reads(layer, path):
    """Whether a file of the checkout is one the layer's list names."""
    return any(path.startswith(entry) if entry.endswith('/') else path == entry for entry in READS[layer])


def why_not_read(own, path):
    """Why a translation unit of layer `own` may not read the file `path`
    of the checkout, or None when it may."""
    other = layer_of(path)
    if other is None:
        return 'outside the layers'
    if own in READS:
        if other == own or in_reads(own, path):
            return None
        return f'layer {own} may read only {", ".join(READS[own])}'
    if other not in reachable(own):
        return f'layer {own} may not include layer {other}'
    return why_not(own, other, path)


def why_not_read_through(path, target):
    """Why the file `path`, which a layer's list names, may not include the
    file `target`, or None when it may: what it includes is read with it."""
    for layer, reads in READS.items():
        if layer_of(path) != layer and in_reads(layer, path) and not in_reads(layer, target):
            return f'layer {layer} reads {path}, which may include only {", ".join(reads)}'
    return None


def layer_files(root):
    for folder in sorted(LAYERS):
        top = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if name == 'README.md':
                    continue
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')


def place(root, path, text):
    """Where an include of `path` (relative to the checkout) lands, relative
    to the checkout and normalised; None for a header from outside the
    checkout (a system or library header)."""
    quoted = QUOTED.match(text)
    if quoted:
        target = quoted.group(1)
        beside = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, '/')
        from_root = os.path.normpath(target).replace(os.sep, '/')
        if os.path.isfile(os.path.join(root, beside)):
            return beside
        if os.path.isfile(os.path.join(root, from_root)):
            return from_root
        # A file not written yet: a plain name or a path starting with "."
        # is taken beside the including file, any other path from the root.
        return beside if '/' not in target or target.startswith('.') else from_root
    angled = ANGLED.match(text)
    if angled:
        target = os.path.normpath(angled.group(1)).replace(os.sep, '/')
        # Only a path into a layer folder names a file of the checkout; the
        # rest are headers of the system and the libraries.
        return target if layer_of(target) else None
    return None


def directives(text):
    """(line number, directive, the rest of its line) of every include
    directive in a text, read as the preprocessor reads it; the line number
    is the line where the directive's `#` stands."""
    numbers = []
    lines = []
    pieces = []
    for number, line in enumerate(text.replace('\r\n', '\n').split('\n'), 1):
        if not pieces:
            numbers.append(number)
        joined = SPLICE.match(line)
        pieces.append(joined.group(1) if joined else line)
        if not joined:
            lines.append(''.join(pieces))
            pieces = []
    if pieces:
        lines.append(''.join(pieces))

    def blank(token):
        # A comment is blank, and so is a raw string, which may hold lines
        # that look like directives; the line ends inside both stay.
        if token.group('comment') is not None or token.group('raw') is not None:
            return re.sub(r'[^\n]', ' ', token.group(0))
        return token.group(0)

    read = TOKEN.sub(blank, '\n'.join(lines)).split('\n')
    for number, line in zip(numbers, read):
        match = DIRECTIVE.match(line)
        if match:
            yield number, match.group(1), match.group(2).strip()


def text_violations(root):
    """(file, line number, include, message) of every include in the text of
    the layer folders that reaches outside the pairs."""
    found = []
    for path in layer_files(root):
        own = layer_of(path)
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for number, _, header in directives(text):
            if not QUOTED.match(header) and not ANGLED.match(header):
                found.append((path, number, header, 'through a macro, which this check cannot place'))
                continue
            target = place(root, path, header)
            if target is None:
                continue
            why = why_not(own, layer_of(target), target) or why_not_read_through(path, target)
            if why:
                found.append((path, number, header.strip('"<>'), why))
    return found


def dependency_records(build):
    """(object, [files read]) of every object ninja compiled in the build
    folder, the paths as ninja recorded them (relative to the build folder or
    absolute); the first file read is the translation unit itself."""
    ninja = os.environ.get('OL_NINJA') or 'ninja'
    done = subprocess.run([ninja, '-C', build, '-t', 'deps'], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f'ninja -t deps in {build} failed: {done.stderr.strip()}')
    records = []
    for line in done.stdout.splitlines():
        match = DEPS_RECORD.match(line)
        if match:
            records.append((match.group(1), []))
        elif line.startswith((' ', '\t')) and line.strip() and records:
            records[-1][1].append(line.strip())
    return records


def read_violations(root, build):
    """(translation unit, [(file read, message)]) of every translation unit
    of a layer that read files outside the layers it may use, those files in
    the order the compiler read them: the first is where it left them."""
    root = os.path.realpath(root)
    build = os.path.realpath(build)

    placed = {}

    def in_checkout(path):
        if path not in placed:
            placed[path] = checkout_path(path)
        return placed[path]

    def checkout_path(path):
        full = os.path.realpath(os.path.join(build, path))
        if full == build or full.startswith(build + os.sep):
            return None  # made by the build (moc files, the precompiled header)
        relative = os.path.relpath(full, root).replace(os.sep, '/')
        return None if relative.startswith('../') else relative

    found = {}
    for _, files in dependency_records(build):
        if not files:
            continue
        unit = in_checkout(files[0])
        own = layer_of(unit) if unit else None
        if own is None or unit in found:
            continue  # tests, benchmarks, generated files; a unit compiled twice
        beyond = []
        for header in files[1:]:
            read = in_checkout(header)
            if read is None or read.split('/', 1)[0] in TOOL_FOLDERS:
                continue
            why = why_not_read(own, read)
            if why:
                beyond.append((read, why))
        if beyond:
            found[unit] = beyond
    return sorted(found.items())


def main(argv):
    if len(argv) not in (2, 3) or not os.path.isdir(argv[1]) or (len(argv) == 3 and not os.path.isdir(argv[2])):
        print(f'usage: {argv[0]} <checkout> [<build>]', file=sys.stderr)
        return 2
    failed = False
    for path, number, target, why in text_violations(argv[1]):
        print(f'{path}:{number}: includes "{target}" ({why})')
        failed = True
    if len(argv) == 3:
        for unit, beyond in read_violations(argv[1], argv[2]):
            read, why = beyond[0]
            more = f' and {len(beyond) - 1} more files beyond its layers' if len(beyond) > 1 else ''
            print(f'{unit}: reads {read} ({why}){more}')
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
