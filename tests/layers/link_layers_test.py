#!/usr/bin/python3
"""The build's keeping of the layers (cmake/OlLayers.cmake), on a small tree
laid out as the core's layers stand, built with CMake and Ninja: a call from
a layer into one above or beside it fails that layer's link check, naming
the function, while the library made of all of them still links; a call
from the platform library into the core, or to a function defined nowhere,
fails the library's own link. Each call taken out, the tree builds again.

    link_layers_test.py [<cmake> [<c++ compiler>]]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.normpath(os.path.join(HERE, '..', '..'))
CMAKE = 'cmake'
COMPILER = 'c++'

# platform <- base <- annotation, net <- editor <- app: the platform a shared
# library of its own, as OlPlatform is, the rest layers of one library.
TREE = {
    'CMakeLists.txt': f'''
        cmake_minimum_required(VERSION 3.25)
        project(Planted CXX)
        include({CHECKOUT}/cmake/OlLayers.cmake)
        add_library(Platform SHARED platform/platform.cpp)
        ol_no_undefined(Platform)
        ol_add_layer(Base SOURCES base/base.cpp LINK Platform)
        ol_add_layer(Annotation SOURCES annotation/annotation.cpp BELOW Base LINK Platform)
        ol_add_layer(Net SOURCES net/net.cpp BELOW Base LINK Platform)
        ol_add_layer(Editor SOURCES editor/editor.cpp BELOW Annotation Net LINK Platform)
        ol_add_layer(App SOURCES app/app.cpp BELOW Editor LINK Platform)
        ol_add_layered_library(Lib TOP App)
        ''',
    'platform/platform.cpp': 'int platform() { return 1; }\n',
    'base/base.cpp': 'int platform();\nint base() { return platform() + 1; }\n',
    'annotation/annotation.cpp': 'int base();\nint annotation() { return base() + 1; }\n',
    'net/net.cpp': 'int base();\nint net() { return base() + 1; }\n',
    'editor/editor.cpp': 'int annotation();\nint net();\nint editor() { return annotation() + net(); }\n',
    'app/app.cpp': 'int editor();\nint app() { return editor() + 1; }\n',
}

# Each file declares what it calls itself, so no include shows the call:
# (what is planted, the file, its text with the call, the target whose link
# fails, the function it names, whether the whole library still links).
PLANTS = [
    ('a call up', 'editor/editor.cpp',
     'int annotation();\nint net();\nint app();\nint editor() { return annotation() + net() + app(); }\n',
     'EditorLinkCheck', 'app()', True),
    ('a call beside', 'annotation/annotation.cpp',
     'int base();\nint net();\nint annotation() { return base() + net(); }\n',
     'AnnotationLinkCheck', 'net()', True),
    ('a call from the bottom layer up', 'base/base.cpp',
     'int platform();\nint editor();\nint base() { return platform() + editor(); }\n',
     'BaseLinkCheck', 'editor()', True),
    ('a call from the platform into the core', 'platform/platform.cpp',
     'int base();\nint platform() { return base(); }\n',
     'Platform', 'base()', False),
    ('a call to nothing', 'app/app.cpp',
     'int editor();\nint nowhere();\nint app() { return editor() + nowhere(); }\n',
     'Lib', 'nowhere()', False),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(textwrap.dedent(text))


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=240)
    return done.returncode, done.stdout + done.stderr


class LinkLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.dir.name, 'tree')
        cls.build = os.path.join(cls.dir.name, 'build')
        write(cls.source, TREE)
        status, output = run(CMAKE, '-S', cls.source, '-B', cls.build, '-G', 'Ninja',
                             f'-DCMAKE_CXX_COMPILER={COMPILER}')
        if status != 0:
            raise RuntimeError(output)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def build_target(self, target=None):
        return run(CMAKE, '--build', self.build, *(['--target', target] if target else []))

    def test_the_tree_as_it_stands_builds_with_every_link_check(self):
        status, output = self.build_target()
        self.assertEqual(status, 0, output)
        for layer in ('Base', 'Annotation', 'Net', 'Editor'):
            self.assertTrue(os.path.isfile(os.path.join(self.build, 'linkcheck', f'lib{layer}LinkCheck.so')), layer)
        # The top layer has no check of its own: the library is its check.
        self.assertFalse(os.path.exists(os.path.join(self.build, 'linkcheck', 'libAppLinkCheck.so')))

    def test_a_planted_call_fails_the_link_naming_the_function(self):
        for what, path, text, target, function, library_links in PLANTS:
            with self.subTest(what):
                write(self.source, {path: text})
                try:
                    status, output = self.build_target(target)
                    self.assertNotEqual(status, 0, output)
                    # The linkers quote the name differently.
                    self.assertRegex(output, 'undefined reference to .' + re.escape(function))
                    # Whole, the library holds what a layer calls: only the
                    # check sees the direction of the call.
                    status, output = self.build_target('Lib')
                    self.assertEqual(status == 0, library_links, output)
                    # Every target the build makes by default, the checks
                    # among them.
                    status, output = self.build_target()
                    self.assertNotEqual(status, 0, output)
                finally:
                    write(self.source, {path: TREE[path]})
                status, output = self.build_target()
                self.assertEqual(status, 0, output)


if __name__ == '__main__':
    if len(sys.argv) > 1:
        CMAKE = sys.argv.pop(1)
    if len(sys.argv) > 1:
        COMPILER = sys.argv.pop(1)
    if not shutil.which(CMAKE) or not shutil.which(COMPILER):
        print(f'{CMAKE} or {COMPILER} not found', file=sys.stderr)
        sys.exit(2)
    unittest.main()
