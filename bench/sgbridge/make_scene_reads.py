#!/usr/bin/env python3
"""The Inventor scenes whose reads scene_read_bench times, as files for callgrind
on the whole command (`valgrind --tool=callgrind kyrel convert F o.stl`):

  mesh N         an N x N grid of quads as 2 N^2 triangles, laid out as the
                 Inventor writer lays a mesh out (points, a normal per facet,
                 both index lists): N = 350 writes 25 MB
  engines N      N Calculators in a chain, each reading the one before it
                 through a field connection ("a = USE E . oa")
  separators N   N Separators, each a Translation and a Cube
  connections N  N Materials in a chain, each field connected to the one
                 before it ("shininess = USE M . shininess")
  primitives N   N Separators, each a Translation and a Cylinder or a Cone
                 (alternately) of a few sizes
  grid N         an N x N grid of Separators: N rows, each a Separator
                 holding a Translation and N Separators of a Translation
                 each, then a Cube
  camera N       a PerspectiveCamera, then N objects, each a named Separator
                 ("DEF Object7") holding a Transform, a Material and a Cube
  spheres N      a Complexity of 1, a Transform, then N Separators, each a
                 Translation and a Sphere
  sphereloop N   the same, the Transform's translation and center ROUTEd to
                 each other: a loop of fields Coin settles, beside its
                 loop-free twin above

usage: make_scene_reads.py KIND N OUT.iv
       make_scene_reads.py all DIR    (the nine at 350, 12500, 32000, 20000, 2000, 300, 10000, 2000, 2000)
"""
import os
import sys


def mesh(n):
    out = ['#Inventor V2.1 ascii\n\nDEF scene Separator {\n',
           '    Info {\n        string "grid"\n    }\n',
           '    DEF grid Separator {\n',
           '        ShapeHints {\n            creaseAngle 0\n            faceType UNKNOWN_FACE_TYPE\n        }\n',
           '        Coordinate3 {\n            point [\n']
    for j in range(n + 1):
        for i in range(n + 1):
            out.append('            %d %d %.7g,\n' % (i * 10, j * 10, ((i * 7 + j * 3) % 11) * 0.1))
    out.append('            ]\n        }\n')
    out.append('        NormalBinding { value PER_FACE_INDEXED }\n        Normal {\n            vector [\n')
    for f in range(2 * n * n):
        # Unit normals of the few slopes the heights make, as the writer
        # prints them: every digit a float needs.
        x, y = 0.01 * ((f * 13) % 17) - 0.08, 0.01 * (f % 11) - 0.05
        z = (1 - x * x - y * y) ** 0.5
        out.append('            %.8g %.8g %.8g,\n' % (x, y, z))
    out.append('            ]\n        }\n        IndexedFaceSet {\n            normalIndex [\n')
    for f in range(2 * n * n):
        out.append('            %d,\n' % f)
    out.append('            ]\n            coordIndex [\n')
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            b, c = a + 1, a + n + 1
            out.append('            %d, %d, %d, -1,\n            %d, %d, %d, -1,\n' % (a, b, c + 1, a, c + 1, c))
    out.append('            ]\n        }\n    }\n}\n')
    return ''.join(out)


def engines(n):
    out = ['#Inventor V2.1 ascii\nSeparator {\n Switch { whichChild -1\n  DEF M0 Material { shininess 0.5 }\n']
    out.append('  Material { shininess = DEF E1 Calculator { a = USE M0 . shininess expression "oa = a" } . oa }\n')
    for i in range(2, n + 1):
        out.append('  Material { shininess = DEF E%d Calculator { a = USE E%d . oa expression "oa = a" } . oa }\n'
                   % (i, i - 1))
    out.append(' }\n Material { shininess = USE E%d . oa }\n Cube {}\n}\n' % n)
    return ''.join(out)


def separators(n):
    return ('#Inventor V2.1 ascii\nSeparator {\n' +
            ''.join(' Separator { Translation { translation %d 0 0 } Cube {} }\n' % (i % 200) for i in range(n)) +
            '}\n')


def connections(n):
    out = ['#Inventor V2.1 ascii\nSeparator {\n Switch { whichChild -1\n  DEF M0 Material { shininess 0.5 }\n']
    for i in range(1, n + 1):
        out.append('  DEF M%d Material { shininess = USE M%d . shininess }\n' % (i, i - 1))
    out.append(' }\n Material { shininess = USE M%d . shininess }\n Cube {}\n}\n' % n)
    return ''.join(out)


def primitives(n):
    shapes = ('Cylinder { radius %g height %g }', 'Cone { bottomRadius %g height %g }')
    return ('#Inventor V2.1 ascii\nSeparator {\n' +
            ''.join(' Separator { Translation { translation %d %d 0 } %s }\n'
                    % (i % 50, i // 50, shapes[i % 2] % (0.25 + 0.125 * (i % 5), 0.5 + 0.25 * (i % 7)))
                    for i in range(n)) +
            '}\n')


def grid(n):
    out = ['#Inventor V2.1 ascii\nSeparator {\n']
    for j in range(n):
        out.append(' Separator {\n  Translation { translation 0 %d 0 }\n' % (2 * j))
        out.extend('  Separator { Translation { translation %d 0 0 } }\n' % (2 * i) for i in range(n))
        out.append(' }\n')
    out.append(' Cube {}\n}\n')
    return ''.join(out)


def camera(n):
    out = ['#Inventor V2.1 ascii\nSeparator {\n',
           ' PerspectiveCamera {\n  position 100 100 400\n  orientation 0 0 1 0\n  heightAngle 0.785398\n }\n']
    for i in range(n):
        out.append(' DEF Object%d Separator {\n'
                   '  Transform { translation %d %d %d rotation 0 1 0 %.4g }\n'
                   '  Material { diffuseColor %.3g %.3g %.3g }\n  Cube {}\n }\n'
                   % (i, 2 * (i % 100), 2 * (i // 100), i % 7, 0.01 * (i % 314), (i % 10) * 0.1, (i % 7) * 0.14,
                      (i % 3) * 0.3))
    out.append('}\n')
    return ''.join(out)


def spheres(n, loop=False):
    out = ['#Inventor V2.1 ascii\nSeparator {\n Complexity { value 1 }\n',
           ' DEF L Transform { translation 1 0 0 center 0 1 0 }\n']
    out.extend(' Separator { Translation { translation %d %d 0 } Sphere { radius %g } }\n'
               % (2 * (i % 50), 2 * (i // 50), 0.5 + 0.125 * (i % 3)) for i in range(n))
    if loop:
        out.append(' ROUTE L.translation TO L.center\n ROUTE L.center TO L.translation\n')
    out.append('}\n')
    return ''.join(out)


def sphere_loop(n):
    return spheres(n, loop=True)


KINDS = {'mesh': (mesh, 350), 'engines': (engines, 12500), 'separators': (separators, 32000),
         'connections': (connections, 20000), 'primitives': (primitives, 2000),
         'grid': (grid, 300), 'camera': (camera, 10000), 'spheres': (spheres, 2000),
         'sphereloop': (sphere_loop, 2000)}

if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'all':
        os.makedirs(sys.argv[2], exist_ok=True)
        for kind, (make, n) in KINDS.items():
            with open(os.path.join(sys.argv[2], '%s%d.iv' % (kind, n)), 'w') as f:
                f.write(make(n))
    elif len(sys.argv) == 4 and sys.argv[1] in KINDS:
        with open(sys.argv[3], 'w') as f:
            f.write(KINDS[sys.argv[1]][0](int(sys.argv[2])))
    else:
        sys.exit(__doc__)
