#!/usr/bin/env python3
"""check-using: every place a using-directive can stand, refused or let
through, and the product tree itself clean."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check-using')

# (name, source, lines refused)
CASES = [
    ('file scope', 'using namespace geokern;\nint f();\n', [1]),
    ('file scope after code', 'namespace a { int x; }\nint g() { return 0; }\nusing namespace a;\n', [3]),
    ('anonymous namespace', 'namespace {\nusing namespace geokern;\n}\n', [2]),
    ('nested anonymous namespaces', 'namespace { namespace {\n  using namespace a::b;\n} }\n', [2]),
    ('linkage block', 'extern "C" {\nusing namespace geokern;\n}\n', [1 + 1]),
    ('split over lines', 'using\n  namespace\n  geokern ;\n', [1]),
    ('two in one file', 'using namespace a;\nvoid f() { using namespace b; }\nusing namespace c;\n', [1, 3]),
    ('in a function', 'void f() {\n  using namespace geokern;\n}\n', []),
    ('in a lambda at file scope', 'auto l = [] { using namespace geokern; return 0; };\n', []),
    # A named namespace is reopened by the next source of the batch, and
    # qualified lookup through it follows the directive.
    ('in a named namespace', 'namespace geokern::nurbs {\nusing namespace geokern::fit;\n}\n', [2]),
    ('in a named namespace\'s anonymous one', 'namespace a { namespace {\nusing namespace b;\n} }\n', [2]),
    ('in a function in a named namespace', 'namespace a {\nvoid f() { using namespace b; }\n}\n', []),
    ('in a comment', '// using namespace geokern;\n/* using namespace geokern; */\n', []),
    ('in a string', 'const char* s = "using namespace geokern;";\nconst char* r = R"x(using namespace a;)x";\n', []),
    ('in a macro', '#define USE using namespace geokern;\n', []),
    ('a using-declaration', 'using geokern::isGroup;\nusing Real = double;\n', []),
    ('after a digit separator and a char', 'int n = 1\'000;\nchar c = \'{\';\nusing namespace a;\n', [3]),
]


def refused_lines(output):
    return [int(line.split(':')[1]) for line in output.splitlines() if line]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, text, expected in CASES:
            path = os.path.join(folder, 'case.cpp')
            with open(path, 'w') as source:
                source.write(text)
            run = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
            got = refused_lines(run.stdout)
            if got != expected or run.returncode != (1 if expected else 0):
                print('FAIL %s: refused lines %s (exit %d), expected %s' % (name, got, run.returncode, expected))
                failures += 1
        # A planted directive in a product folder of a copy of the layout is
        # found by the tree walk; the same file under tests/ is not product.
        for folder_name, expected in (('kernel/model', 1), ('kernel/model/tests', 0)):
            tree = os.path.join(folder, 'tree-' + folder_name.replace('/', '-'))
            os.makedirs(os.path.join(tree, folder_name))
            with open(os.path.join(tree, folder_name, 'planted.cpp'), 'w') as source:
                source.write('#include "a.h"\nusing namespace geokern;\n')
            run = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
            if run.returncode != expected:
                print('FAIL planted in %s: exit %d, expected %d' % (folder_name, run.returncode, expected))
                failures += 1
    # The product tree itself.
    run = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
    if run.returncode != 0:
        print('FAIL product tree:\n' + run.stdout)
        failures += 1
    print('%d of %d checks failed' % (failures, len(CASES) + 3))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
