"""Reads a DXF file with ezdxf, strictly and in recover mode with an audit.

Usage: dxf_readers.py [--recover-only] FILE.  Prints one line: the
modelspace entity counts by type ("3DFACE=2 LINE=1"), then "layers=" and
the layer names of the entities joined by "|", then "errors=" and the
number of audit errors.  Exits 1 when strict reading fails.

--recover-only skips the strict reader, for files whose names hold
\\U+XXXX escapes of letters beyond the code page: ezdxf's strict loader
leaves them undecoded (only the recover loader decodes them) and then
refuses the backslash when it copies a POLYLINE's layer to its SEQEND, so
it refuses such files of its own writing too.  The layer names printed
are the recover loader's, decoded, in UTF-8.
"""
import sys

import ezdxf
from ezdxf import recover

recover_only = sys.argv[1] == "--recover-only"
path = sys.argv[-1]
sys.stdout.reconfigure(encoding="utf-8")
if not recover_only:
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
