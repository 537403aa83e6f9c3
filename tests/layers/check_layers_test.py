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
CHECKOUT = os.path.normpath(os.path.join(HERE, '..', '..'))
CHECKER = os.path.join(HERE, 'check_layers.py')
COMPILER = os.environ.get('CXX') or 'c++'
# As the project compiles: the standard without the compiler's extensions.
STANDARD = '-std=c++20'
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

ADDIN_READS = 'platform/, app/uDLLMain.h, base/uExport.h, base/uReaderStream.h'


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


def compiles(root, path):
    """Whether the compiler, as the project runs it, takes the file `path`
    of the tree (only its syntax is checked), and what it said."""
    done = subprocess.run([COMPILER, STANDARD, f'-I{root}', '-fsyntax-only', '-x', 'c++', os.path.join(root, path)],
                          capture_output=True, text=True, timeout=60)
    return done.returncode == 0, done.stderr


# The program's header of the spelling cases: what includes it defines
# OL_PROGRAM_READ.
PROGRAM_HEADER = {'app/uProgram.h': '#pragma once\n#define OL_PROGRAM_READ 1\n'}


class SpellingsTest(unittest.TestCase):
    """Every way of writing an include that the compiler takes, and what it
    takes for no include at all, each compiled to show that it is what it
    claims to be."""

    def test_every_spelling_the_compiler_takes_for_an_include_is_refused_where_its_hash_stands(self):
        cases = [
            # (what it is, text of base/uSpelling.cpp, line of its #, the include as printed)
            ('digraph', '%:include "app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('digraph and blanks', '  %:  include_next <app/uProgram.h>\n', 1, 'app/uProgram.h'),
            ('comment before', '/**/#include "app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('comments inside', '# /* the program */ include/**/"app/uProgram.h" // it\n', 1, 'app/uProgram.h'),
            ('comment of two lines before', '/* the program,\n   read here */ #include "app/uProgram.h"\n',
             2, 'app/uProgram.h'),
            ('tabs and form feeds', '\t#\f\tinclude\t"app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('joined after #', '#\\\ninclude "app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('joined inside the word', '#inc\\\nlude "app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('joined before the name, blanks after the backslash', '#include \\  \n  "app/uProgram.h"\n',
             1, 'app/uProgram.h'),
            ('joined twice', 'int a;\n#\\\n\\\ninclude\\\n"app/uProgram.h"\n', 2, 'app/uProgram.h'),
            ('import', '#import "app/uProgram.h"\n', 1, 'app/uProgram.h'),
            ('line ends of another system', '#include "app/uProgram.h"\r\nint a;\r\n', 1, 'app/uProgram.h'),
            # A comment's mark inside a literal opens no comment.
            ('"/*" in a string', 'const char* kOpen = "/*";\n#include "app/uProgram.h"\n// */\n',
             2, 'app/uProgram.h'),
            ('"/*" in a raw string', 'const char* kOpen = R"x(" /*)x";\n#include "app/uProgram.h"\n// */\n',
             2, 'app/uProgram.h'),
            ("'/*' after a digit separator", 'int n = 1\'0; const char* s = "\'/*";\n#include "app/uProgram.h"\n// */\n',
             2, 'app/uProgram.h'),
            ("'\"' in a character literal", 'char q = \'"\'; /* " */\n#include "app/uProgram.h"\n',
             2, 'app/uProgram.h'),
        ]
        for what, text, line, shown in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, **PROGRAM_HEADER,
                                 'base/uSpelling.cpp': text + 'static_assert(OL_PROGRAM_READ == 1);\n'})
                compiled, said = compiles(root, 'base/uSpelling.cpp')
                self.assertTrue(compiled, f'the compiler does not read the program\'s header: {said}')
                self.assertEqual(run(root), (1, [f'base/uSpelling.cpp:{line}: includes "{shown}" '
                                                 '(layer base may not include layer app)']))

    def test_what_the_compiler_takes_for_no_include_is_not_reported(self):
        cases = [
            ('line comment', '// #include "app/uProgram.h"\n'),
            ('line comment joined to the next line', '// the program: \\\n#include "app/uProgram.h"\n'),
            ('comment of many lines', '/*\n#include "app/uProgram.h"\n*/\n'),
            ('raw string of many lines', 'const char* kText = R"(\n#include "app/uProgram.h"\n)";\n'),
            ('not the first token of its line', 'int a; // a\nint b = 1 /* */ ; int c;\n'
                                                'static_assert(sizeof(char) == 1, "#include \\"app/uProgram.h\\"");\n'),
        ]
        for what, text in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, **PROGRAM_HEADER,
                                 'base/uSpelling.cpp': text + '#ifdef OL_PROGRAM_READ\n#error read\n#endif\n'})
                compiled, said = compiles(root, 'base/uSpelling.cpp')
                self.assertTrue(compiled, f'the compiler reads the program\'s header: {said}')
                self.assertEqual(run(root), (0, []))

    def test_a_trigraph_for_the_hash_is_no_directive_to_the_compiler(self):
        # The standard the project compiles to has no trigraphs: the line is
        # refused by the compiler, so the check need not read it.
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN, **PROGRAM_HEADER, 'base/uSpelling.cpp': '??=include "app/uProgram.h"\n'})
            compiled, _ = compiles(root, 'base/uSpelling.cpp')
            self.assertFalse(compiled)


class AddinListTest(unittest.TestCase):
    """The add-in reads of the core the host interface's declarations and
    exactly the headers those include."""

    def test_the_list_is_what_the_host_interface_includes_in_this_checkout(self):
        with open(os.path.join(CHECKOUT, 'app', 'uDLLMain.h'), encoding='utf-8') as f:
            text = f.read()
        included = set()
        for _, _, header in check_layers.directives(text):
            target = check_layers.place(CHECKOUT, 'app/uDLLMain.h', header)
            if target is not None and check_layers.layer_of(target) != 'platform':
                included.add(target)
        self.assertEqual(included | {'app/uDLLMain.h'},
                         {entry for entry in check_layers.READS['ieaddin'] if not entry.endswith('/')})

    def test_an_include_planted_in_a_copy_of_the_host_interface_is_refused(self):
        copied = {}
        for path in ('app/uDLLMain.h', 'base/uExport.h', 'base/uReaderStream.h', 'ieaddin/uCoreLink.h',
                     'ieaddin/uCoreLink.cpp'):
            with open(os.path.join(CHECKOUT, path), encoding='utf-8') as f:
                copied[path] = f.read()
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, copied)
            self.assertEqual(run(root), (0, []))
            header = os.path.join(root, 'app', 'uDLLMain.h')
            with open(header, encoding='utf-8') as f:
                lines = f.read().split('\n')
            at = next(i for i, line in enumerate(lines) if line.startswith('#include "base/'))
            lines.insert(at, '#include "editor/uEditor.h"')
            with open(header, 'w', encoding='utf-8') as f:
                f.write('\n'.join(lines))
            self.assertEqual(run(root), (1, [
                f'app/uDLLMain.h:{at + 1}: includes "editor/uEditor.h" '
                f'(layer ieaddin reads app/uDLLMain.h, which may include only {ADDIN_READS})']))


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
    'base/uExport.h': '#pragma once\n#define OL_EXPORT\n',
    'app/uDLLMain.h': '#pragma once\n#include "base/uExport.h"\n#include <cstdint>\nint initLibrary();\n',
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
            'ieaddin/uBand.cpp: reads app/uProgram.h (layer ieaddin may read only ' + ADDIN_READS + ')'
            ' and 5 more files beyond its layers',
            'net/uProxy.cpp: reads upload/uHost.h (layer net may not include layer upload)'
            ' and 2 more files beyond its layers',
        ])

    def test_an_include_planted_in_the_host_interface_is_refused_as_written_and_as_read_by_the_add_in(self):
        planted = {'app/uDLLMain.h': '#pragma once\n#include "base/uExport.h"\n#include "editor/uEditor.h"\n'
                                     'int initLibrary();\n'}
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**COMPILED, **planted})
            status, lines = run_with_build(root, compile_tree(root))
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            'app/uDLLMain.h:3: includes "editor/uEditor.h" '
            f'(layer ieaddin reads app/uDLLMain.h, which may include only {ADDIN_READS})',
            # The editor's header, and what that includes: the annotations'
            # and the base layer's assertion (the platform's is on the list).
            f'ieaddin/uCoreLink.cpp: reads editor/uEditor.h (layer ieaddin may read only {ADDIN_READS})'
            ' and 2 more files beyond its layers',
        ])


if __name__ == '__main__':
    unittest.main()
