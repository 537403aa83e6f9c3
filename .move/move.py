#!/usr/bin/python3
"""Splits core/ into base/ and app/ in a checkout, with history (git mv per
file), and rewrites every path that named a moved file.

usage: move.py <checkout> [--dry-run]

It stops before changing anything when a file under core/ or tests/core/ is
not in its tables (another branch may have added a unit: place it in BASE,
APP or the test tables and run again), or when a target already exists.
Afterwards it prints anything left that still names core/.
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- the tables
# Units of core/ (a unit: its .h and/or .cpp, any other files of that stem).
BASE = [  # what every subsystem uses
    'uAssert', 'uDefaultViewer', 'uExport', 'uFormOptions', 'uMiscUtils', 'uProgramServices',
    'uPromptDialog', 'uReaderStream', 'uResources', 'uSelfFreeingWindows', 'uStatusWnd',
    'uVornikapOptions',
]
APP = [  # the program object and what leans on everything
    'uAbout', 'uDLLMain', 'uDLLMainStandalone', 'uDownloaderThread', 'uIECaptureOptions',
    'uMainEditorOutput', 'uMainToolbar', 'uMainToolbarCapture', 'uMainToolbarTray', 'uMessageHandler',
    'uProgram', 'uProgramOpen', 'uProjectReader', 'uToolbarArt', 'uToolbarIcon', 'uUpdater', 'uWelcomeDialog',
]
# Other source units that change layer.
OTHER_UNITS = {'annotation/uAnnotation': 'editor'}  # the annotation list dialog works on a page

# tests/core/: tests of base units that need no program object go to
# tests/base/; the program's fixtures and every test that runs the program go
# to tests/app/ (other folders' tests share those fixtures).
TESTS_BASE = ['AssertTest.cpp', 'FormOptionsTest.cpp', 'MiscUtilsTest.cpp', 'ModuleFolder.cpp', 'ModuleFolder.h',
              'PromptDialogTest.cpp', 'StatusWndTest.cpp', 'StylePickerTest.cpp', 'probe']
TESTS_APP = ['AboutTest.cpp', 'CaptureTest.cpp', 'CoreFixture.cpp', 'CoreFixture.h', 'DefaultViewerTest.cpp',
             'FakeHost.cpp', 'FakeHost.h', 'FormCaptionsTest.cpp', 'HostInterfaceTest.cpp',
             'EditorCommandsInputTest.cpp', 'IECaptureOptionsTest.cpp', 'MainToolbarTest.cpp', 'OpenFilesTest.cpp', 'ProgramTest.cpp', 'ProgramX11Test.cpp', 'RefusedHotKeysX11Test.cpp',
             'ShapeStyleTest.cpp',
             'StandaloneCaptureX11Test.cpp', 'StandaloneTest.cpp', 'VornikapOptionsTest.cpp',
             'WelcomeDialogTest.cpp', 'extra.cmake']

# tests/core/extra.cmake as the split knows it; it is written anew for
# tests/base and tests/app, so a changed one must be carried over by hand.
CORE_TESTS_EXTRA = '''# A small library that stands in for the core's own module file: tests copy
# it into a temporary folder and take its load address as the module handle.
add_library(olmoduleprobe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/ModuleProbe.cpp)
add_dependencies(test_core olmoduleprobe)
target_link_libraries(test_core PRIVATE dl PkgConfig::ZLIB)
# The program tests on the X server share the program fixture.
if(TARGET test_core_x11)
  target_sources(test_core_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CoreFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/ModuleFolder.cpp)
  add_dependencies(test_core_x11 olmoduleprobe)
  target_link_libraries(test_core_x11 PRIVATE dl PkgConfig::PNG)
endif()
'''
BASE_TESTS_EXTRA = '''# A small library that stands in for the core's own module file: tests copy
# it into a temporary folder (ModuleFolder, the settings fixture every test
# folder shares) and take its load address as the module handle.
add_library(olmoduleprobe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/ModuleProbe.cpp)
add_dependencies(test_base olmoduleprobe)
target_link_libraries(test_base PRIVATE dl)
'''
APP_TESTS_EXTRA = '''target_sources(test_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
add_dependencies(test_app olmoduleprobe)
target_link_libraries(test_app PRIVATE dl PkgConfig::ZLIB)
# The program tests on the X server share the program fixture.
if(TARGET test_app_x11)
  target_sources(test_app_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CoreFixture.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
  add_dependencies(test_app_x11 olmoduleprobe)
  target_link_libraries(test_app_x11 PRIVATE dl PkgConfig::PNG)
endif()
'''

TEXT_SUFFIXES = ('.h', '.hpp', '.c', '.cpp', '.cmake', '.txt', '.md', '.py', '.sh', '.json', '')


def git(root, *args, capture=False):
    done = subprocess.run(['git', '-C', root, *args], check=True, text=True,
                          capture_output=capture)
    return done.stdout if capture else None


def tracked(root, folder):
    out = git(root, 'ls-files', '--', folder, capture=True)
    return [line for line in out.splitlines() if line]


def plan(root):
    """(moves: list of (old, new)), problems: list of text)."""
    moves, problems = [], []
    units = {u: 'base' for u in BASE}
    units.update({u: 'app' for u in APP})
    for path in tracked(root, 'core'):
        rel = path[len('core/'):]
        if '/' in rel:
            problems.append(f'{path}: a sub-folder of core/ is not in the tables')
            continue
        stem = os.path.splitext(rel)[0]
        if stem not in units:
            problems.append(f'{path}: not in the move table (add its unit to BASE or APP)')
            continue
        moves.append((path, f'{units[stem]}/{rel}'))
    for unit, layer in OTHER_UNITS.items():
        for path in tracked(root, os.path.dirname(unit)):
            if os.path.splitext(path)[0] == unit:
                moves.append((path, f'{layer}/{os.path.basename(path)}'))
    test_dest = {name: 'base' for name in TESTS_BASE}
    test_dest.update({name: 'app' for name in TESTS_APP})
    for path in tracked(root, 'tests/core'):
        rel = path[len('tests/core/'):]
        first = rel.split('/', 1)[0]
        if first not in test_dest:
            problems.append(f'{path}: not in the test move table (add it to TESTS_BASE or TESTS_APP)')
            continue
        moves.append((path, f'tests/{test_dest[first]}/{rel}'))
    with open(os.path.join(root, 'tests/core/extra.cmake'), encoding='utf-8') as f:
        if f.read() != CORE_TESTS_EXTRA:
            problems.append('tests/core/extra.cmake: changed since the split was written; '
                            'carry the change into BASE_TESTS_EXTRA / APP_TESTS_EXTRA')
    for old, new in moves:
        if os.path.exists(os.path.join(root, new)):
            problems.append(f'{new}: already exists')
    return moves, problems


def text_files(root):
    for path in tracked(root, '.'):
        if path.startswith('.move/'):
            continue  # this script and its texts, removed once it has run
        if path.startswith(('tests/support/servers/',)) and not path.endswith(TEXT_SUFFIXES[:-1]):
            continue
        name = os.path.basename(path)
        suffix = os.path.splitext(name)[1]
        if suffix in TEXT_SUFFIXES or name in ('CMakeLists.txt', 'run', 'build', 'test'):
            full = os.path.join(root, path)
            if os.path.isfile(full) and not os.path.islink(full):
                yield path


QUOTED_INCLUDE = re.compile(r'#include "[^"]+"\s*$')


def resort_includes(path, old_text, new_text):
    """A run of quoted includes that was in order before the paths changed
    is put in order again ("core/uProgram.h" became "app/uProgram.h"); a
    file's own header stays first."""
    own = os.path.splitext(os.path.basename(path))[0]
    old_lines, new_lines = old_text.split('\n'), new_text.split('\n')
    if len(old_lines) != len(new_lines):
        return new_text
    at = 0
    while at < len(new_lines):
        if QUOTED_INCLUDE.match(old_lines[at]) and \
                os.path.splitext(os.path.basename(old_lines[at].split('"')[1]))[0] == own:
            at += 1
            continue
        end = at
        while end < len(new_lines) and QUOTED_INCLUDE.match(old_lines[end]):
            end += 1
        if end - at > 1 and old_lines[at:end] == sorted(old_lines[at:end]):
            new_lines[at:end] = sorted(new_lines[at:end])
        at = max(end, at + 1)
    return '\n'.join(new_lines)


def rewrite_paths(root, moves):
    """Every mention of a moved file's path (as an include, a CMake source,
    a ../core/ path of the test folders, a comment) names its new place."""
    pairs = []
    for old, new in moves:
        if old.startswith('tests/'):
            # "tests/core/X" and "../core/X" (the test folders' extra.cmake)
            o, n = old[len('tests/'):], new[len('tests/'):]
            pairs.append((re.compile(r'(?<=tests/)' + re.escape(o) + r'(?![\w.])'), n))
            pairs.append((re.compile(r'(?<=\.\./)' + re.escape(o) + r'(?![\w.])'), n))
        else:
            # also "${CMAKE_SOURCE_DIR}/core/X" and "../../core/X", never "tests/core/X"
            pairs.append((re.compile(r'(?<![\w.-])(?<!tests/)' + re.escape(old) + r'(?![\w.])'), new))
    changed = []
    for path in text_files(root):
        full = os.path.join(root, path)
        try:
            with open(full, encoding='utf-8') as f:
                text = f.read()
        except UnicodeDecodeError:
            continue
        new_text = text
        for pattern, replacement in pairs:
            new_text = pattern.sub(replacement, new_text)
        if new_text != text and path.endswith(('.h', '.hpp', '.c', '.cpp')):
            new_text = resort_includes(path, text, new_text)
        if new_text != text:
            with open(full, 'w', encoding='utf-8') as f:
                f.write(new_text)
            changed.append(path)
    return changed


def sub_exactly(root, path, old, new, count=1):
    full = os.path.join(root, path)
    with open(full, encoding='utf-8') as f:
        text = f.read()
    if text.count(old) != count:
        raise SystemExit(f'{path}: expected {count} of {old!r}, found {text.count(old)}; edit by hand')
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new))


def rewrite_build(root):
    sub_exactly(root, 'CMakeLists.txt', 'ol_glob_sources(OLX_SOURCES core annotation editor output net upload)',
                'ol_glob_sources(OLX_SOURCES base annotation editor output net upload app)')
    full = os.path.join(root, 'tests/CMakeLists.txt')
    with open(full, encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'set\(OL_TEST_FOLDERS ([^)]*)\)', text)
    if not m or 'core' not in m.group(1).split():
        raise SystemExit('tests/CMakeLists.txt: no OL_TEST_FOLDERS with core; edit by hand')
    folders = m.group(1).split()
    at = folders.index('core')
    folders[at:at + 1] = ['base']
    # app's tests after the layers they drive
    last = max(folders.index(f) for f in ('annotation', 'editor', 'output', 'net', 'upload') if f in folders)
    folders.insert(last + 1, 'app')
    text = text[:m.start(1)] + ' '.join(folders) + text[m.end(1):]
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)
    for folder, text in (('base', BASE_TESTS_EXTRA), ('app', APP_TESTS_EXTRA)):
        with open(os.path.join(root, 'tests', folder, 'extra.cmake'), 'w', encoding='utf-8') as f:
            f.write(text)
        git(root, 'add', f'tests/{folder}/extra.cmake')


def rewrite_checker(root):
    """The include check's table: core/ is gone, the folders are the layers."""
    path = os.path.join(root, 'tests/layers/check_layers.py')
    with open(path, encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'# BEGIN core split\n.*?# END core split\n', text, re.S)
    if not m:
        raise SystemExit('tests/layers/check_layers.py: no core split block; edit by hand')
    text = text[:m.start()] + ('# Every layer is a folder of its own.\n'
                               'FOLDER_LAYERS = {}\n'
                               'UNIT_LAYERS = {}\n') + text[m.end():]
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    # The checker's own test keeps its case of the split only while core/ exists.
    test = os.path.join(root, 'tests/layers/check_layers_test.py')
    with open(test, encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'    def test_while_core_is_one_folder_its_units_count_as_listed\(self\):\n.*?\n\n(?=    def )', text, re.S)
    if not m:
        raise SystemExit('tests/layers/check_layers_test.py: no core split test; edit by hand')
    text = text[:m.start()] + text[m.end():]
    with open(test, 'w', encoding='utf-8') as f:
        f.write(text)


def copy_docs(root):
    """The folders' READMEs and the top-level README's layer paragraph."""
    for layer in ('base', 'app', 'annotation', 'net', 'editor', 'output', 'upload'):
        src = os.path.join(HERE, 'readme', f'{layer}.md')
        shutil.copyfile(src, os.path.join(root, layer, 'README.md'))
        git(root, 'add', f'{layer}/README.md')
    readme = os.path.join(root, 'README.md')
    with open(readme, encoding='utf-8') as f:
        text = f.read()
    with open(os.path.join(HERE, 'readme', 'top-level.md'), encoding='utf-8') as f:
        section = f.read()
    if '## Layers' in text:
        raise SystemExit('README.md already has a Layers section; edit by hand')
    at = text.find('\n## Run\n')
    if at < 0:
        raise SystemExit('README.md: no "## Run" section to put the layers before; edit by hand')
    text = text[:at + 1] + section + text[at + 1:]
    with open(readme, 'w', encoding='utf-8') as f:
        f.write(text)


def leftovers(root):
    out = subprocess.run(['git', '-C', root, 'grep', '-n', '-E', r'(^|[^A-Za-z0-9_])core/|test_core', '--',
                          '.', ':!.move'],
                         text=True, capture_output=True).stdout
    return [line for line in out.splitlines() if line]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    dry = '--dry-run' in argv[2:]
    if git(root, 'status', '--porcelain', capture=True).strip():
        print('the checkout has uncommitted changes; commit or stash them first', file=sys.stderr)
        return 1
    moves, problems = plan(root)
    for problem in problems:
        print('cannot place:', problem, file=sys.stderr)
    if problems:
        return 1
    for old, new in moves:
        print(f'{old} -> {new}')
    if dry:
        return 0
    for old, new in moves:
        os.makedirs(os.path.dirname(os.path.join(root, new)), exist_ok=True)
        git(root, 'mv', old, new)
    # git leaves the emptied folders behind
    for folder in ('tests/core/probe', 'tests/core', 'core'):
        full = os.path.join(root, folder)
        if os.path.isdir(full) and not os.listdir(full):
            os.rmdir(full)
    changed = rewrite_paths(root, moves)
    rewrite_build(root)
    rewrite_checker(root)
    copy_docs(root)
    git(root, 'add', '-u')
    print(f'rewrote paths in {len(changed)} files')
    left = leftovers(root)
    if left:
        print('still naming core/ (check by hand):')
        for line in left:
            print('  ' + line)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
