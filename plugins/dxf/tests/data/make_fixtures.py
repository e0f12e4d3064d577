#!/usr/bin/env python3
"""Writes the DXF test fixtures of this folder with ezdxf (Debian python3-ezdxf).

Run from anywhere as `command -p python3 make_fixtures.py`; the files are small
and committed, so the tests never need ezdxf.  Each fixture names what it
exercises in the scanner:
  r12_mixed.dxf        R12 through the fast stream writer: LINE, 3DFACE,
                       POLYLINE, mixed-case layer names, colours, reals
  r12_mixed_crlf.dxf   the same bytes with CR LF line ends
  r2000_modern.dxf     R2000 through a full document: subclass markers,
                       *MODEL_SPACE, lineweights (370), booleans (290),
                       an INSERT of a block
"""
import io
import os

import ezdxf
from ezdxf.addons import r12writer

HERE = os.path.dirname(os.path.abspath(__file__))


def write_r12():
    text = io.StringIO()
    with r12writer(text) as dxf:
        dxf.add_line((0, 0, 0), (1.5, 2.25, 0), layer="Level1")
        dxf.add_line((-1e5, 0.5, 0), (1e5, 0.5, 3), layer="Durchgehend", color=1)
        dxf.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], layer="Faces", color=3)
        dxf.add_3dface([(0, 0, 1), (1, 0, 1), (1, 1, 1)], layer="Faces")
        dxf.add_polyline([(0, 0, 0), (2, 0, 0.5), (2, 2, 1)], layer="T-2DPLINE-ALL")
        dxf.add_polyline([(0, 0, 0), (3, 0, 0), (3, 3, 0)], closed=True, layer="Level1", color=256)
    data = text.getvalue()
    with open(os.path.join(HERE, "r12_mixed.dxf"), "w", newline="\n") as f:
        f.write(data)
    with open(os.path.join(HERE, "r12_mixed_crlf.dxf"), "w", newline="\r\n") as f:
        f.write(data)


def write_r2000():
    doc = ezdxf.new("R2000")
    doc.layers.new("Walls", dxfattribs={"color": 5, "lineweight": 25})
    block = doc.blocks.new("Door")
    block.add_line((0, 0), (0, 1))
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (1500, 1e-3, 0), dxfattribs={"layer": "Walls", "lineweight": 35})
    msp.add_circle((1, 2), 0.5, dxfattribs={"layer": "Walls"})
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Level1"})
    msp.add_blockref("Door", (4, 5), dxfattribs={"rotation": 90})
    doc.saveas(os.path.join(HERE, "r2000_modern.dxf"))


if __name__ == "__main__":
    write_r12()
    write_r2000()
