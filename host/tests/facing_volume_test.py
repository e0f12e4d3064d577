#!/usr/bin/env python3
"""facing_volume.py's reading of the web player's stream: records are read
by their lengths, so the bytes of a record's data that spell a tag (a
polyline ending in the byte N before the next polyline's tag) are never
taken for a record, and a stream it cannot follow is refused, not half read."""
import gzip
import os
import struct
import subprocess
import sys
import tempfile

LISTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "facing_volume.py")


def record(tag, body):
    return tag + struct.pack(">i", len(body)) + body


def polyline(points):
    return record(b"CURV", struct.pack(">i", len(points)) + b"".join(struct.pack(">3f", *p) for p in points))


# A float whose last byte is "N": the polyline before the second one ends
# with "N" + "CURV", which a search for tags reads as "NCUR".
ENDS_IN_N = struct.unpack(">f", b"\x3f\x80\x00N")[0]
SQUARE = record(b"GEOM", struct.pack(">4i", 4, 1, 5, 0) +
                b"".join(struct.pack(">3f", *p) for p in ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0))) +
                struct.pack(">5i", 4, 0, 1, 2, 3))
MATERIAL = b"MATL" + struct.pack(">i", 1) + bytes(11) + struct.pack(">i", 0) + record(b"CRAN", struct.pack(">f", 0.5))
HEAD = b"AZAP" + struct.pack(">i", 4) + b"VIEW" + struct.pack(">9f", 0, 0, 5, 0, 0, 0, 0, 1, 0)
GROUP = b"GROU" + struct.pack(">ii", -1, 4) + b"Part"
CURVE = record(b"NCUR", struct.pack(">4i", 2, 4, 0, 5) + struct.pack(">4f", 0, 0, 1, 1) + struct.pack(">6f", 0, 0, 0, 1, 1, 1))
STREAM = (HEAD + GROUP + b"SHAP" + MATERIAL + SQUARE + b"ESHA" + polyline([(0, 0, 0), (0, 0, ENDS_IN_N)]) +
          polyline([(2, 0, 0), (3, 0, 0), (3, 1, 0)]) + CURVE + b"ENGR" + b"EOF ")

# (name, stream, expected lines of --figures or None for a refusal)
CASES = [
    ("records read by their lengths", STREAM,
     ["2 1 0 0 0 1 1 0", "nets 0", "warped 0", "curves 1", "polylines 2 %.9g 0 0 0 3 1 %.9g" % (ENDS_IN_N + 2, ENDS_IN_N)]),
    ("a record of a tag it does not know", HEAD + b"XXXX" + STREAM[len(HEAD):], None),
    ("a record running past the end", STREAM[:len(HEAD) + len(GROUP) + 30], None),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "o.z3d")
        for name, stream, expected in CASES:
            with gzip.open(path, "wb") as out:
                out.write(stream)
            run = subprocess.run([sys.executable, LISTER, "--figures", path], capture_output=True, text=True)
            got = run.stdout.splitlines() if run.returncode == 0 else None
            if got is not None:
                got = [" ".join(line.split()) for line in got]
            if got != expected:
                print("FAIL %s: %s (exit %d, %s)" % (name, got, run.returncode, run.stderr.strip()[-200:]))
                failures += 1
    print("%d of %d cases failed" % (failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
