#!/usr/bin/env python3
"""check-doc-links: links that lead somewhere let through, links to a
missing file or heading refused, and the tree's own documents clean."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check-doc-links')

# (name, a.md's text, the lines of a.md refused); b.md beside it holds two
# headings, one repeated, and docs/c.md a heading with a code span and a
# link back up to a.md.
B = '# B\n\n## Rules every command keeps\n\n## kyrel export\n\n## kyrel export\n'
C = '# The `kyrel` line, in full (options: 2)\n'
CASES = [
    ('a file beside', '[b](b.md)\n', []),
    ('a heading of another file', '[b](b.md#rules-every-command-keeps)\n', []),
    ('a repeated heading numbered', '[b](b.md#kyrel-export-1)\n', []),
    ('a heading with a code span', '[c](docs/c.md#the-kyrel-line-in-full-options-2)\n', []),
    ('a heading of its own file', '# Here and there\n\n[h](#here-and-there)\n', []),
    ('other sites', '[w](https://example.org/x.md#nowhere) [m](mailto:a@b)\n', []),
    ('in code', '```\n[x](missing.md)\n```\n`[y](missing.md)`\n', []),
    ('a missing file', 'text\n[x](missing.md)\n', [2]),
    ('a missing heading', '[b](b.md#rules)\n', [1]),
    ('a repeat past the repeats', '[b](b.md#kyrel-export-2)\n', [1]),
    ('a missing heading of its own file', '# Here\n\n[h](#there)\n', [3]),
    ('a heading of a file not Markdown', '[s](s.txt#top)\n', [1]),
]


def refused_lines(output):
    return [int(line.split(':')[1]) for line in output.splitlines() if line]


def main():
    failures = 0
    for name, text, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'docs'))
            for path, body in (('a.md', text), ('b.md', B), ('docs/c.md', C + '[a](../a.md)\n'), ('s.txt', '')):
                with open(os.path.join(root, path), 'w') as f:
                    f.write(body)
            run = subprocess.run([sys.executable, CHECK, os.path.join(root, 'a.md'), os.path.join(root, 'docs')],
                                 capture_output=True, text=True)
            got = refused_lines(run.stdout)
            if got != expected or run.returncode != (1 if expected else 0):
                print('FAIL %s: refused lines %s (exit %d), expected %s\n%s' %
                      (name, got, run.returncode, expected, run.stdout))
                failures += 1
    tree = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
    if tree.returncode != 0:
        print('FAIL the tree\'s documents:\n' + tree.stdout)
        failures += 1
    print('%d cases and the tree, %d failed' % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
