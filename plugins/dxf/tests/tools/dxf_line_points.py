"""The end points of every LINE in a DXF file's model space, as ezdxf reads
them: one "x y z" line each (four decimals, negative zero as zero), sorted.  Recover mode, so that
early files with interleaved points read too."""
import sys

from ezdxf import recover

doc, _ = recover.readfile(sys.argv[1])
points = []
for line in doc.modelspace().query("LINE"):
    for p in (line.dxf.start, line.dxf.end):
        points.append("%.4f %.4f %.4f" % tuple(round(v, 4) + 0.0 for v in (p.x, p.y, p.z)))
print("\n".join(sorted(points)))
