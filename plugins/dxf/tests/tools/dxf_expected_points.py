"""Where ezdxf places the points of a DXF file, one "x y z" line each.

inserts: the vertices of every LWPOLYLINE and the ends of every LINE of each
inserted block, through the INSERT's matrix44().
planar: the vertices of every 2D POLYLINE without widths, in world
coordinates by its OCS at its elevation, each followed by its copy moved by
the thickness along the unit extrusion.
"""
import sys

import ezdxf
from ezdxf.math import Vec3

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
