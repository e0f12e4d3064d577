"""Reads a DXF file with ezdxf, strictly and in recover mode with an audit.

Usage: dxf_readers.py FILE.  Prints one line: the modelspace entity
counts by type ("3DFACE=2 LINE=1"), then "layers=" and the layer names of
the entities joined by "|" (the recover loader's, in UTF-8), then
"errors=" and the number of audit errors.  Exits 1 when strict reading
fails.
"""
import sys

import ezdxf
from ezdxf import recover

path = sys.argv[-1]
sys.stdout.reconfigure(encoding="utf-8")
try:
    ezdxf.readfile(path)
except Exception as error:  # any refusal of the strict reader
    print("strict:", error)
    sys.exit(1)
recovered, auditor = recover.readfile(path)
counts = {}
layers = []
for entity in recovered.modelspace():
    counts[entity.dxftype()] = counts.get(entity.dxftype(), 0) + 1
    if entity.dxf.layer not in layers:
        layers.append(entity.dxf.layer)
auditor = recovered.audit()
words = ["%s=%d" % item for item in sorted(counts.items())]
print(" ".join(words + ["layers=" + "|".join(layers), "errors=%d" % len(auditor.errors)]))
