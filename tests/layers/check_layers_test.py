#!/usr/bin/python3
"""The include check on small fixture trees: what it lets through and what
it refuses, and how it names what it refuses; for what the compiler read,
on trees compiled with ninja as the project's build compiles."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, 'check_layers.py')
COMPILER = os.environ.get('CXX') or 'c++'
sys.path.insert(0, HERE)
import check_layers  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(textwrap.dedent(text))


def run(root):
    done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


# A tree in which every layer includes what it may.
CLEAN = {
    'platform/vcl/Forms.h': '#include <QWidget>\n',
    'base/uAssert.h': '#include "platform/vcl/Forms.h"\n',
    'annotation/uShapes.cpp': '#include "annotation/uShapes.h"\n#include "base/uAssert.h"\n',
    'annotation/uShapes.h': '#pragma once\n',
    'net/uW3Client.cpp': '#include "base/uAssert.h"\n#include "uMD5.h"\n',
    'editor/uEditor.cpp': '#include "annotation/uShapes.h"\n#include "net/uW3Client.h"\n',
    'output/uSaver.cpp': '#include "editor/uEditor.h"\n',
    'upload/uNewUploader.cpp': '#include "editor/uEditor.h"\n#include "net/uW3Client.h"\n',
    'app/uProgram.cpp': '#include "output/uSaver.h"\n#include "upload/uNewUploader.h"\n',
    'ieaddin/uCoreLink.h': '#include "app/uDLLMain.h"\n',
    'hosts/ordlune/main.cpp': '#include <dlfcn.h>\n',
    # Not layers: never read.
    'tests/editor/PageTest.cpp': '#include "app/uProgram.h"\n',
    'bench/save.cpp': '#include "app/uProgram.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_a_tree_that_keeps_to_its_layers_passes(self):
        make_tree(self.root, CLEAN)
        self.assertEqual(run(self.root), (0, []))

    def test_an_include_outside_the_pairs_fails_naming_file_line_and_include(self):
        cases = [
            # (file, text, expected line)
            ('annotation/uPalette.cpp', '#include "base/uAssert.h"\n#include "editor/uEditor.h"\n',
             'annotation/uPalette.cpp:2: includes "editor/uEditor.h" (layer annotation may not include layer editor)'),
            ('base/uMiscUtils.cpp', '#include "app/uProgram.h"\n',
             'base/uMiscUtils.cpp:1: includes "app/uProgram.h" (layer base may not include layer app)'),
            ('editor/uMainEditor.cpp', '  #  include "output/uSaver.h"\n',
             'editor/uMainEditor.cpp:1: includes "output/uSaver.h" (layer editor may not include layer output)'),
            ('output/uSaverFiles.cpp', '#include "upload/uNewUploader.h"\n',
             'output/uSaverFiles.cpp:1: includes "upload/uNewUploader.h" (layer output may not include layer upload)'),
            ('net/uProxy.h', '#include "annotation/uShapes.h"\n',
             'net/uProxy.h:1: includes "annotation/uShapes.h" (layer net may not include layer annotation)'),
            ('platform/vcl/Graphics.cpp', '#include "base/uAssert.h"\n',
             'platform/vcl/Graphics.cpp:1: includes "base/uAssert.h" (layer platform may not include layer base)'),
            ('hosts/browser/main.cpp', '#include "app/uDLLMain.h"\n',
             'hosts/browser/main.cpp:1: includes "app/uDLLMain.h" (layer hosts may not include layer app)'),
            # The add-in takes of the program object's layer the host
            # interface's declarations alone.
            ('ieaddin/uBandToolbar.cpp', '#include "app/uDLLMain.h"\n#include "app/uProgram.h"\n',
             'ieaddin/uBandToolbar.cpp:2: includes "app/uProgram.h" '
             '(layer ieaddin may include of layer app only app/uDLLMain.h)'),
            ('ieaddin/uCoreLink.cpp', '#include "../app/uMainToolbar.h"\n',
             'ieaddin/uCoreLink.cpp:1: includes "../app/uMainToolbar.h" '
             '(layer ieaddin may include of layer app only app/uDLLMain.h)'),
            ('editor/uEditorTools.cpp', '#include "tests/support/TestUtil.h"\n',
             'editor/uEditorTools.cpp:1: includes "tests/support/TestUtil.h" (outside the layers)'),
            # Written as the text of a system header, or through a detour:
            # placed as the compiler places it.
            ('base/uFormOptions.cpp', '#include <app/uProgram.h>\n',
             'base/uFormOptions.cpp:1: includes "app/uProgram.h" (layer base may not include layer app)'),
            ('base/uFormOptions.cpp', '#include "platform/../app/uProgram.h"\n',
             'base/uFormOptions.cpp:1: includes "platform/../app/uProgram.h" (layer base may not include layer app)'),
            ('editor/uEditorTools.cpp', '#include "../output/uSaver.h"\n',
             'editor/uEditorTools.cpp:1: includes "../output/uSaver.h" (layer editor may not include layer output)'),
            ('annotation/uPalette.cpp', '#include "annotation/../editor/uEditor.h" // the page\n',
             'annotation/uPalette.cpp:1: includes "annotation/../editor/uEditor.h" '
             '(layer annotation may not include layer editor)'),
            ('platform/vcl/Forms.h', '#include_next <base/uAssert.h>\n',
             'platform/vcl/Forms.h:1: includes "base/uAssert.h" (layer platform may not include layer base)'),
            # What the text cannot place.
            ('base/uFormOptions.h', '#define UPWARD "app/uProgram.h"\n#include UPWARD\n',
             'base/uFormOptions.h:2: includes "UPWARD" (through a macro, which this check cannot place)'),
            # Files of any suffix.
            ('base/uExtra.cc', '#include "app/uProgram.h"\n',
             'base/uExtra.cc:1: includes "app/uProgram.h" (layer base may not include layer app)'),
            ('editor/uTables.inc', '#include "output/uSaver.h"\n',
             'editor/uTables.inc:1: includes "output/uSaver.h" (layer editor may not include layer output)'),
            ('net/uMD5.hpp', '#include "upload/uNewUploader.h"\n',
             'net/uMD5.hpp:1: includes "upload/uNewUploader.h" (layer net may not include layer upload)'),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                with tempfile.TemporaryDirectory() as root:
                    make_tree(root, {**CLEAN, path: text})
                    self.assertEqual(run(root), (1, [expected]))

    def test_every_planted_include_is_reported_and_comments_are_not(self):
        make_tree(self.root, {**CLEAN,
                              'base/uStatusWnd.h': '// #include "app/uProgram.h" is what this must not do\n'
                                                   '#include "app/uDLLMain.h"\n',
                              'net/uMD5.cpp': '#include "editor/uEditor.h"\n'})
        status, lines = run(self.root)
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            'base/uStatusWnd.h:2: includes "app/uDLLMain.h" (layer base may not include layer app)',
            'net/uMD5.cpp:1: includes "editor/uEditor.h" (layer net may not include layer editor)',
        ])

    def test_a_system_header_and_a_header_beside_the_file_pass(self):
        make_tree(self.root, {**CLEAN,
                              'base/uMiscUtils.cpp': '#include <QString>\n#include <zlib.h>\n#include "uMiscUtils.h"\n',
                              'base/uMiscUtils.h': '#pragma once\n',
                              'net/uProxy.cpp': '#include "./uProxy.h"\n#include "../net/uProxy.h"\n'})
        self.assertEqual(run(self.root), (0, []))

    def test_a_missing_checkout_is_a_usage_error(self):
        status, _ = run(os.path.join(self.root, 'nowhere'))
        self.assertEqual(status, 2)

    def test_every_layer_may_only_include_layers_below_it(self):
        # The table itself has no circle: following the pairs never leads
        # back to where it started.
        def below(layer, seen=()):
            self.assertNotIn(layer, seen, f'circle through {layer}')
            for lower in check_layers.LAYERS[layer]:
                below(lower, seen + (layer,))
        for layer in check_layers.LAYERS:
            below(layer)


# A tree that compiles: every layer includes what it may, and a test (no
# layer) includes the program.
COMPILED = {
    'platform/vcl/Forms.h': '#pragma once\nint forms();\n',
    'base/uAssert.h': '#pragma once\n#include "platform/vcl/Forms.h"\n',
    'base/uAssert.cpp': '#include "base/uAssert.h"\n',
    'annotation/uShapes.h': '#pragma once\n#include "base/uAssert.h"\n',
    'annotation/uShapes.cpp': '#include "annotation/uShapes.h"\n',
    'editor/uEditor.h': '#pragma once\n#include "annotation/uShapes.h"\n',
    'editor/uEditor.cpp': '#include "editor/uEditor.h"\n',
    'output/uSaver.h': '#pragma once\n#include "editor/uEditor.h"\nint saver();\n',
    'upload/uHost.h': '#pragma once\n#include "editor/uEditor.h"\nint host();\n',
    'app/uProgram.h': '#pragma once\n#include "output/uSaver.h"\n#include "upload/uHost.h"\n',
    'app/uProgram.cpp': '#include "app/uProgram.h"\n',
    'app/uDLLMain.h': '#pragma once\n#include "base/uAssert.h"\nint initLibrary();\n',
    'ieaddin/uCoreLink.cpp': '#include "app/uDLLMain.h"\n',
    'hosts/ordlune/main.cpp': '#include <cstdio>\nint main() { return std::puts(""); }\n',
    'tests/editor/PageTest.cpp': '#include "app/uProgram.h"\n',
}


def compile_tree(root):
    """Compiles every .cpp of the tree with ninja in root/build, as the
    project's build does: the compiler's dependency records kept by ninja."""
    build = os.path.join(root, 'build')
    os.makedirs(build)
    lines = ['rule cxx',
             f'  command = {COMPILER} -I{root} -MD -MF $out.d -c $in -o $out',
             '  depfile = $out.d',
             '  deps = gcc']
    for directory, _, files in os.walk(root):
        for name in files:
            if name.endswith('.cpp'):
                source = os.path.relpath(os.path.join(directory, name), build)
                lines.append(f'build {source[3:]}.o: cxx {source}')
    with open(os.path.join(build, 'build.ninja'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    done = subprocess.run(['ninja', '-C', build], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(done.stdout + done.stderr)
    return build


def run_with_build(root, build):
    done = subprocess.run([sys.executable, CHECKER, root, build], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


class WhatTheCompilerReadTest(unittest.TestCase):
    def test_a_tree_that_keeps_to_its_layers_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, COMPILED)
            self.assertEqual(run_with_build(root, compile_tree(root)), (0, []))

    def test_every_header_a_unit_read_beyond_its_layers_is_reported_once_per_unit(self):
        planted = {
            # Through a macro.
            'base/uMacro.cpp': '#define UPWARD "app/uProgram.h"\n#include UPWARD\n',
            # Through a header of its own layer, written as a system header's.
            'editor/uNested.h': '#pragma once\n#include <output/uSaver.h>\n',
            'editor/uNested.cpp': '#include "editor/uNested.h"\n',
            # Through a detour.
            'net/uProxy.cpp': '#include "base/../upload/uHost.h"\n',
            # Through a file of another suffix.
            'annotation/uTable.inc': '#include "editor/uEditor.h"\n',
            'annotation/uPalette.cpp': '#include "annotation/uTable.inc"\n',
            # A lower layer's header only the program includes: what it
            # reads through a macro is refused where it stands.
            'base/uHidden.h': '#pragma once\n#define HIDDEN "app/uProgram.h"\n#include HIDDEN\n',
            'app/uUses.cpp': '#include "base/uHidden.h"\n',
            # The add-in reading more of the program object's layer than the
            # host interface, through a header of its own.
            'ieaddin/uBand.h': '#pragma once\n#include "app/uDLLMain.h"\n#include <app/uProgram.h>\n',
            'ieaddin/uBand.cpp': '#include "ieaddin/uBand.h"\n',
        }
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**COMPILED, **planted})
            status, lines = run_with_build(root, compile_tree(root))
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            # The text.
            'annotation/uTable.inc:1: includes "editor/uEditor.h" (layer annotation may not include layer editor)',
            'base/uHidden.h:3: includes "HIDDEN" (through a macro, which this check cannot place)',
            'base/uMacro.cpp:2: includes "UPWARD" (through a macro, which this check cannot place)',
            'editor/uNested.h:2: includes "output/uSaver.h" (layer editor may not include layer output)',
            'ieaddin/uBand.h:3: includes "app/uProgram.h" (layer ieaddin may include of layer app only app/uDLLMain.h)',
            'net/uProxy.cpp:1: includes "base/../upload/uHost.h" (layer net may not include layer upload)',
            # What the compiler read.
            'annotation/uPalette.cpp: reads editor/uEditor.h (layer annotation may not include layer editor)',
            'base/uMacro.cpp: reads app/uProgram.h (layer base may not include layer app)'
            ' and 4 more files beyond its layers',
            'editor/uNested.cpp: reads output/uSaver.h (layer editor may not include layer output)',
            'ieaddin/uBand.cpp: reads app/uProgram.h (layer ieaddin may include of layer app only app/uDLLMain.h)',
            'net/uProxy.cpp: reads upload/uHost.h (layer net may not include layer upload)'
            ' and 2 more files beyond its layers',
        ])


if __name__ == '__main__':
    unittest.main()
