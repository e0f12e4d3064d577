"""Reads a DXF file with ezdxf, strictly and in recover mode with an audit.

Prints one line: the modelspace entity counts by type ("3DFACE=2 LINE=1"),
then "layers=" and the layer names of the entities joined by "|", then
"errors=" and the number of audit errors.  Exits 1 when strict reading fails.
"""
import sys

import ezdxf
from ezdxf import recover

path = sys.argv[1]
try:
    doc = ezdxf.readfile(path)
except Exception as error:  # any refusal of the strict reader
    print("strict:", error)
    sys.exit(1)
counts = {}
layers = []
for entity in doc.modelspace():
    counts[entity.dxftype()] = counts.get(entity.dxftype(), 0) + 1
    if entity.dxf.layer not in layers:
        layers.append(entity.dxf.layer)
recovered, auditor = recover.readfile(path)
auditor = recovered.audit()
words = ["%s=%d" % item for item in sorted(counts.items())]
print(" ".join(words + ["layers=" + "|".join(layers), "errors=%d" % len(auditor.errors)]))
