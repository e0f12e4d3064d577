#!/usr/bin/env python3
"""Writes the IGES files of facing/: one small part per road an IGES surface
takes to a mesh, each face's u x v pointing out of the part (Open CASCADE's
signed volume of each is positive).  The tetrahedron has its corner at O and
edges 1, 2 and 3 long along x, y and z; its faces are bilinear patches with
one collapsed corner."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
O, A, B, C = (0, 0, 0), (1, 0, 0), (0, 2, 0), (0, 0, 3)
# Each face: P0, P1 (along u from P0), P2 (along v from P0); u x v outward.
FACES = [(O, B, A), (O, A, C), (O, C, B), (A, B, C)]


def num(x):
    return repr(float(x)) if x != int(x) else "%d." % x


def write(name, entities):
    """entities: (type, [parameters], form, status); pointers are entity
    indices (from 0) given as ("p", i)."""
    de = lambda i: 2 * i + 1
    d, p = [], []
    for i, (kind, params, form, status) in enumerate(entities):
        fields = [str(kind)] + [str(de(v[1])) if isinstance(v, tuple) else (num(v) if isinstance(v, float) else str(v))
                                for v in params]
        text = ",".join(fields) + ";"
        start = len(p) + 1
        while text:
            cut = len(text) if len(text) <= 64 else text.rfind(",", 0, 64) + 1
            p.append("%-64s%8dP%7d" % (text[:cut], de(i), len(p) + 1))
            text = text[cut:]
        d.append("%8d%8d%8d%8d%8d%8d%8d%8d%8sD%7d" % (kind, start, 0, 0, 0, 0, 0, 0, status, len(d) + 1))
        d.append("%8d%8d%8d%8d%8d%8s%8s%8s%8dD%7d" % (kind, 0, 0, len(p) + 1 - start, form, "", "", "", 0, len(d) + 1))
    g = ("1H,,1H;,4Hpart,%dH%s,4Hhand,3H1.0,32,38,6,308,15,4Hpart,1.,2,2HMM,1,1.,13H250101.000000,0.001,1000.,"
         "4Hanon,4Hanon,11,0,13H250101.000000;" % (len(name), name))
    gl = [g[k:k + 72] for k in range(0, len(g), 72)]
    lines = ["%-72sS%7d" % (name.split(".")[0], 1)] + ["%-72sG%7d" % (l, k + 1) for k, l in enumerate(gl)] + d + p
    lines.append("%-72sT%7d" % ("S%7dG%7dD%7dP%7d" % (1, len(gl), len(d), len(p)), 1))
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\n".join(lines) + "\n")


INDEPENDENT, PHYSICAL = "00000000", "00010000"


def patch(p0, p1, p2, degree_u=1):
    """A 128 over P0 P1 / P2 P2, degree_u along u (its points evenly on the
    edges), degree 1 along v."""
    n = degree_u + 1
    knots_u = [0] * n + [1] * n
    rows = []
    for row in ((p0, p1), (p2, p2)):
        for k in range(n):
            t = k / degree_u
            rows.append(tuple(row[0][a] + t * (row[1][a] - row[0][a]) for a in range(3)))
    params = [degree_u, 1, degree_u, 1, 0, 0, 1, 0, 0] + knots_u + [0, 0, 1, 1] + [1] * (2 * n)
    for q in rows:
        params += [float(c) for c in q]
    return (128, params + [0, 1, 0, 1], 0, INDEPENDENT)


def line126(a, b):
    return (126, [1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1] + [float(c) for c in a] + [float(c) for c in b] +
            [0, 1, 0, 0, 1], 0, PHYSICAL)


def tetra(name, degree_u=1):
    write(name, [patch(*f, degree_u=degree_u) for f in FACES])


def trimmed_tetra(name):
    """Each face a trimmed surface whose outer loop is its domain's
    boundary, given in the parameter plane."""
    es = []
    square = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 0)]
    for f in FACES:
        base = len(es)
        s = patch(*f)
        es.append((144, [("p", base + 1), 1, 0, ("p", base + 2)], 0, INDEPENDENT))
        es.append((s[0], s[1], s[2], PHYSICAL))
        es.append((142, [1, ("p", base + 1), ("p", base + 3), 0, 1], 0, PHYSICAL))
        params = [4, 1, 1, 0, 1, 0, 0, 0, 1, 2, 3, 4, 4] + [1] * 5
        for q in square:
            params += [float(c) for c in q]
        es.append((126, params + [0, 4, 0, 0, 1], 0, PHYSICAL))
    write(name, es)


def bounded_tetra(name, parameter_curves):
    """Each face a bounded surface whose boundary runs round its triangle in
    model space and round its domain in the parameter plane (or only in
    model space)."""
    es = []
    square = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    for p0, p1, p2 in FACES:
        base = len(es)
        es.append((143, [1, ("p", base + 1), 1, ("p", base + 2)], 0, INDEPENDENT))
        s = patch(p0, p1, p2)
        es.append((s[0], s[1], s[2], PHYSICAL))
        model = [(p0, p1), (p1, p2), (p2, p2), (p2, p0)]
        records = []
        curves = []
        for k, (a, b) in enumerate(model):
            curves.append(line126(a, b))
            if parameter_curves:
                curves.append(line126(square[k], square[(k + 1) % 4]))
        first = base + 3
        step = 2 if parameter_curves else 1
        for k in range(4):
            records += [("p", first + step * k), 1]
            records += [1, ("p", first + step * k + 1)] if parameter_curves else [0]
        es.append((141, [1 if parameter_curves else 0, 2, ("p", base + 1), 4] + records, 0, PHYSICAL))
        es += curves
    write(name, es)


def revolved(name):
    """A cylinder of radius 1 and height 2 about z: a line revolved."""
    write(name, [(120, [("p", 1), ("p", 2), 0.0, 2 * math.pi], 0, INDEPENDENT),
                 (110, [0., 0., 0., 0., 0., 1.], 0, PHYSICAL),
                 (110, [1., 0., 2., 1., 0., 0.], 0, PHYSICAL)])


def tabulated(name):
    """The same cylinder: a circle swept up z."""
    write(name, [(122, [("p", 1), 1., 0., 2.], 0, INDEPENDENT),
                 (100, [0., 0., 0., 1., 0., 1., 0.], 0, PHYSICAL)])


def ruled(name):
    """The cylinder once more: between two circles."""
    write(name, [(118, [("p", 1), ("p", 2), 0, 0], 0, INDEPENDENT),
                 (100, [0., 0., 0., 1., 0., 1., 0.], 0, PHYSICAL),
                 (100, [2., 0., 0., 1., 0., 1., 0.], 0, PHYSICAL)])


def square_at(z):
    pts = [(0, 0, z), (2, 0, z), (2, 2, z), (0, 2, z), (0, 0, z)]
    return (106, [2, len(pts)] + [float(c) for q in pts for c in q], 12, PHYSICAL)


def bounded_plane(name):
    """A square at z = 5 facing up: a bounded plane."""
    write(name, [(108, [0., 0., 1., 5., ("p", 1), 0., 0., 0., 0.], 1, INDEPENDENT), square_at(5)])


def plane_bounded_surface(name):
    """The same square as a bounded surface over an unbounded plane."""
    write(name, [(143, [0, ("p", 1), 1, ("p", 2)], 0, INDEPENDENT),
                 (108, [0., 0., 1., 5., 0, 0., 0., 0., 0.], 0, PHYSICAL),
                 (141, [0, 0, ("p", 1), 1, ("p", 3), 1, 0], 0, PHYSICAL),
                 square_at(5)])


tetra("tetra_plain_surfaces.igs")
tetra("tetra_degree4_surfaces.igs", degree_u=4)
trimmed_tetra("tetra_trimmed_surfaces.igs")
bounded_tetra("tetra_bounded_surfaces.igs", True)
bounded_tetra("tetra_bounded_model_curves.igs", False)
revolved("cylinder_revolved.igs")
tabulated("cylinder_tabulated.igs")
ruled("cylinder_ruled.igs")
bounded_plane("square_bounded_plane.igs")
plane_bounded_surface("square_over_a_plane.igs")
