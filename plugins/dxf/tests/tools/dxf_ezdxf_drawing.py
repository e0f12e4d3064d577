"""Writes entities with ezdxf, reads the file back and prints where ezdxf
places them, for the generators' cross-check.

Usage: dxf_ezdxf_drawing.py ENTITIES OUT.  ENTITIES holds one entity a line, its
layer name first (each entity on a layer of its own), then the kind and
numbers (angles in degrees, points x y z, extrusion last but thickness):
  NAME ARC cx cy cz r start end ex ey ez thickness
  NAME CIRCLE cx cy cz r ex ey ez thickness
  NAME ELLIPSE cx cy cz mx my mz ratio start_param end_param ex ey ez
  NAME SOLID x0 y0 z0 x1 y1 z1 x2 y2 z2 [x3 y3 z3] ex ey ez thickness
  NAME LWPOLYLINE elevation closed ex ey ez x y bulge [x y bulge ...]
OUT becomes an R2000 drawing.  Read back, every entity prints
"entity NAME", then in world coordinates:
  curve ox oy oz ux uy uz vx vy vz t0 t1: the points o + cos t u + sin t v
      for t from t0 to t1 (radians; t1 < t0 runs clockwise);
  point x y z: a corner or vertex, in order;
  offset x y z: what the thickness moves every point by.
Arcs and circles are placed by OCS.to_wcs, a bulge's arc comes from
bulge_to_arc and runs from its vertex to the next.
"""
import math
import sys

import ezdxf
from ezdxf.math import Vec3, bulge_to_arc


def numbers(words):
    return [float(w) for w in words]


def add(msp, name, kind, v):
    attribs = {"layer": name}
    if kind == "ARC":
        attribs.update(extrusion=v[6:9], thickness=v[9])
        msp.add_arc(v[0:3], v[3], v[4], v[5], dxfattribs=attribs)
    elif kind == "CIRCLE":
        attribs.update(extrusion=v[4:7], thickness=v[7])
        msp.add_circle(v[0:3], v[3], dxfattribs=attribs)
    elif kind == "ELLIPSE":
        attribs.update(extrusion=v[9:12])
        msp.add_ellipse(v[0:3], v[3:6], v[6], v[7], v[8], dxfattribs=attribs)
    elif kind == "SOLID":
        corners = [v[i:i + 3] for i in range(0, len(v) - 4, 3)]
        attribs.update(extrusion=v[-4:-1], thickness=v[-1])
        msp.add_solid(corners, dxfattribs=attribs)
    elif kind == "LWPOLYLINE":
        attribs.update(elevation=v[0], extrusion=v[2:5])
        points = [v[i:i + 3] for i in range(5, len(v), 3)]
        msp.add_lwpolyline(points, format="xyb", close=bool(v[1]), dxfattribs=attribs)
    else:
        raise SystemExit("unknown kind " + kind)


def say(word, *values):
    print(word, " ".join("%.12g" % x for value in values for x in value))


def arc_frame(ocs, centre, radius):
    return ocs.to_wcs(centre), ocs.to_wcs((radius, 0, 0)), ocs.to_wcs((0, radius, 0))


def report(e):
    kind = e.dxftype()
    print("entity", e.dxf.layer)
    if kind in ("ARC", "CIRCLE"):
        ocs = e.ocs()
        o, u, v = arc_frame(ocs, e.dxf.center, e.dxf.radius)
        t0, t1 = 0.0, 2 * math.pi
        if kind == "ARC":
            t0, t1 = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
            while t1 <= t0:
                t1 += 2 * math.pi
        say("curve", o, u, v, (t0, t1))
        say("offset", ocs.to_wcs((0, 0, e.dxf.thickness)))
    elif kind == "ELLIPSE":
        t0, t1 = e.dxf.start_param, e.dxf.end_param
        while t1 <= t0:
            t1 += 2 * math.pi
        say("curve", e.dxf.center, e.dxf.major_axis, e.minor_axis, (t0, t1))
    elif kind == "SOLID":
        for p in e.wcs_vertices():
            say("point", p)
        say("offset", e.ocs().to_wcs((0, 0, e.dxf.thickness)))
    elif kind == "LWPOLYLINE":
        ocs, z = e.ocs(), e.dxf.elevation
        vertices = list(e.get_points("xyb"))
        ends = len(vertices) if e.closed else len(vertices) - 1
        say("point", ocs.to_wcs((vertices[0][0], vertices[0][1], z)))
        for i in range(ends):
            (x1, y1, b), (x2, y2, _) = vertices[i], vertices[(i + 1) % len(vertices)]
            if b:
                c, a0, a1, r = bulge_to_arc((x1, y1), (x2, y2), b)
                # ezdxf answers the counter-clockwise arc; a negative bulge
                # runs from its end angle back to its start.
                while a1 <= a0:
                    a1 += 2 * math.pi
                o, u, v = arc_frame(ocs, (c.x, c.y, z), r)
                say("curve", o, u, v, (a0, a1) if b > 0 else (a1, a0))
            say("point", ocs.to_wcs((x2, y2, z)))


def main(entities, out):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    with open(entities) as lines:
        for line in lines:
            words = line.split()
            if words:
                add(msp, words[0], words[1], numbers(words[2:]))
    doc.saveas(out)
    for e in ezdxf.readfile(out).modelspace():
        report(e)


main(sys.argv[1], sys.argv[2])
