#!/usr/bin/python3
"""The include check on small fixture trees: what it lets through and what
it refuses, and how it names what it refuses."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, 'check_layers.py')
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
            ('editor/uEditorTools.cpp', '#include "tests/support/TestUtil.h"\n',
             'editor/uEditorTools.cpp:1: includes "tests/support/TestUtil.h" (outside the layers)'),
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


if __name__ == '__main__':
    unittest.main()
