"""Where ezdxf places the points of a DXF file, one "x y z" line each.

inserts: the vertices of every LWPOLYLINE and the ends of every LINE of each
inserted block, through the INSERT's matrix44().
planar: the vertices of every 2D POLYLINE without widths, in world
coordinates by its OCS at its elevation, each followed by its copy moved by
the thickness along the unit extrusion.
curves: every ARC, CIRCLE, ELLIPSE and SPLINE of the model space as its
path.make_path(), flattened to 1e-5 of its size: a line with the point
count, then the points.  Arcs take 16 cubic curves at least and splines
subdivision level 6: at the defaults a quarter ellipse is one cubic curve,
off the true ellipse by 2.7e-4 of its radius, more than the tests allow.
"""
import sys

import ezdxf
from ezdxf import path as ezpath
from ezdxf.math import BoundingBox, Vec3

mode, path = sys.argv[1], sys.argv[2]
doc = ezdxf.readfile(path)
out = []
if mode == "inserts":
    for insert in doc.modelspace().query("INSERT"):
        m = insert.matrix44()
        for e in doc.blocks[insert.dxf.name]:
            if e.dxftype() == "LWPOLYLINE":
                out += [m.transform(p) for p in e.vertices_in_wcs()]
            elif e.dxftype() == "LINE":
                out += [m.transform(e.dxf.start), m.transform(e.dxf.end)]
elif mode == "curves":
    for e in doc.modelspace().query("ARC CIRCLE ELLIPSE SPLINE"):
        p = ezpath.make_path(e, segments=16, level=6)
        size = BoundingBox(p.control_vertices()).size.magnitude
        points = list(p.flattening(distance=max(size, 1e-9) * 1e-5))
        print(len(points))
        for q in points:
            print("%.12g %.12g %.12g" % (q.x, q.y, q.z))
else:
    for e in doc.modelspace().query("POLYLINE"):
        if not e.is_2d_polyline or e.dxf.get("default_start_width", 0) or e.dxf.get("default_end_width", 0):
            continue
        ocs = e.ocs()
        z = e.dxf.elevation.z
        up = Vec3(e.dxf.extrusion).normalize(e.dxf.get("thickness", 0))
        for v in e.vertices:
            p = ocs.to_wcs(v.dxf.location.replace(z=z))
            out += [p, p + up]
for p in out:
    print("%.9g %.9g %.9g" % (p.x, p.y, p.z))
