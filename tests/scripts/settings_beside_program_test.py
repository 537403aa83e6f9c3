#!/usr/bin/env python3
"""scripts/settings-beside-program as scripts/test runs it around the tests:
a settings file a user keeps in the program's folder is put aside before the
tests and back afterwards, and one the tests left there fails the run with
its name and is removed. Run on folders of its own with the real script."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', '..', 'scripts', 'settings-beside-program')
NAMES = ['ol_settings.ini', 'vk_fx_settings.ini', 'vk_ie_settings.ini', 'vk_tb_settings.ini', 'def_settings.ini']


def write(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


class SettingsBesideProgram(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.dir.name, 'bin')
        self.keep = os.path.join(self.dir.name, 'keep')
        os.mkdir(self.bin)
        os.mkdir(self.keep)
        # The program and a file of the build that are no settings.
        write(os.path.join(self.bin, 'ordlune'), 'program')
        write(os.path.join(self.bin, 'notes.ini'), 'not a settings file')

    def tearDown(self):
        self.dir.cleanup()

    def run_script(self, command):
        return subprocess.run([SCRIPT, command, self.bin, self.keep], capture_output=True, text=True, timeout=60)

    def test_a_users_own_settings_are_away_during_the_tests_and_back_afterwards(self):
        write(os.path.join(self.bin, 'ol_settings.ini'), 'the user\'s')
        self.assertEqual(self.run_script('put-aside').returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.bin, 'ol_settings.ini')), 'still there while the tests run')
        result = self.run_script('check')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, '')
        self.assertEqual(read(os.path.join(self.bin, 'ol_settings.ini')), 'the user\'s')
        self.assertEqual(read(os.path.join(self.bin, 'notes.ini')), 'not a settings file')

    def test_a_settings_file_the_tests_left_fails_the_run_with_its_name(self):
        for name in NAMES:
            with self.subTest(name=name):
                self.assertEqual(self.run_script('put-aside').returncode, 0)
                # A test wrote it beside the program.
                write(os.path.join(self.bin, name), 'left by a test')
                result = self.run_script('check')
                self.assertEqual(result.returncode, 1)
                self.assertIn(os.path.join(self.bin, name), result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.bin, name)), 'the left file stays')
        self.assertEqual(read(os.path.join(self.bin, 'ordlune')), 'program')

    def test_the_users_file_comes_back_in_place_of_one_the_tests_left_under_its_name(self):
        write(os.path.join(self.bin, 'vk_ie_settings.ini'), 'the user\'s')
        self.assertEqual(self.run_script('put-aside').returncode, 0)
        write(os.path.join(self.bin, 'vk_ie_settings.ini'), 'left by a test')
        result = self.run_script('check')
        self.assertEqual(result.returncode, 1)
        self.assertIn('vk_ie_settings.ini', result.stderr)
        self.assertEqual(read(os.path.join(self.bin, 'vk_ie_settings.ini')), 'the user\'s')

    def test_a_run_cut_short_brings_the_users_file_back_replacing_nothing(self):
        write(os.path.join(self.bin, 'ol_settings.ini'), 'the user\'s')
        write(os.path.join(self.bin, 'def_settings.ini'), 'the user\'s too')
        self.assertEqual(self.run_script('put-aside').returncode, 0)
        write(os.path.join(self.bin, 'def_settings.ini'), 'written meanwhile')
        self.assertEqual(self.run_script('bring-back').returncode, 0)
        self.assertEqual(read(os.path.join(self.bin, 'ol_settings.ini')), 'the user\'s')
        self.assertEqual(read(os.path.join(self.bin, 'def_settings.ini')), 'written meanwhile')


if __name__ == '__main__':
    unittest.main()
