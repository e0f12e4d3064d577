#!/usr/bin/env python3
"""Prints the volume the faces of a file `kyrel` wrote enclose with the
origin, each face by the order its file lists its corners in (a NURBS
surface by its control net, u along a row): positive for a closed part
whose faces run counter-clockwise seen from outside, in the file's own
coordinates.  Reads what each format holds: STL facets, OBJ faces, the
face sets and NURBS surfaces of VRML and Inventor text, DXF polyface
meshes and 3D faces (ezdxf), POV-Ray triangles, RIB polygons and NURBS
patches, IGES rational B-spline surfaces (the two-point paths of its
meshes have no side), the Virtools dump's faces, Ray Dream and Carrara
polygons, Artlantis facets, the LWOB polygons of a LightWave scene's
objects, the polygons of every 3DGF shape file, trueSpace's PolH chunks,
Cinema 4D's objects and the web player's meshes and NURBS patches.
With --figures it prints instead, for each file it is given in turn, what
those faces hold, in the file's own coordinates: "triangles area xmin ymin
zmin xmax ymax zmax" (each face fanned from its first corner, a triangle
counted when its corners are distinct, a face's area that of its fan's
vector area, a face that lists its corners round more than once counted
as one round; no box without faces), then "nets
N", the NURBS nets read (their quads stand for surfaces they only bound),
"warped N", the faces whose corners leave their plane (whose area no
reading settles), "curves N", trueSpace's faces that may stand for
curves and the web player's NURBS curves, and "polylines N length xmin
ymin zmin xmax ymax zmax", the web player's polylines.
Exits 2 for a format it does not read."""
import glob
import os
import re
import struct
import sys

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?"


def numbers(text):
    return [float(x.replace("D", "e").replace("d", "e")) for x in re.findall(NUMBER, text)]


def tetra(a, b, c):
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) / 6


# Every face read, by its corners; the counts of NURBS nets among them, of
# faces whose corners leave their plane, and of faces that may stand for
# curves.
FACES = []
# The polylines read, each its points.
POLYLINES = []
NETS = [0]
WARPED = [0]
CURVES = [0]


def one_round(corners):
    """A face that lists its corners round more than once, as the first
    round: it covers what that round does."""
    n = len(corners)
    for period in range(3, n // 2 + 1):
        if n % period == 0 and corners == corners[:period] * (n // period):
            return corners[:period]
    return corners


def polygon(corners):
    """A polygon's share, fanned from its first corner."""
    corners = one_round(corners)
    FACES.append(corners)
    return sum(tetra(corners[0], corners[k], corners[k + 1]) for k in range(1, len(corners) - 1))


def net(points, nu, nv):
    """A control net's quads, point (i, j) at i + j nu: (i, j), (i + 1, j),
    (i + 1, j + 1), (i, j + 1) turns along u x v."""
    at = lambda i, j: points[i + j * nu]
    NETS[0] += 1
    return sum(polygon([at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)])
               for j in range(nv - 1) for i in range(nu - 1))


def triples(values):
    return [tuple(values[k:k + 3]) for k in range(0, len(values) - 2, 3)]


def cartesian(values, width):
    return [tuple(values[k + a] / (values[k + 3] if width == 4 else 1) for a in range(3))
            for k in range(0, len(values) - width + 1, width)]


def stl(text):
    corners = triples(numbers(" ".join(l for l in text.splitlines() if l.strip().startswith("vertex"))))
    return sum(polygon(corners[k:k + 3]) for k in range(0, len(corners) - 2, 3))


def obj(text):
    points, volume = [], 0.0
    for line in text.splitlines():
        words = line.split()
        if words[:1] == ["v"]:
            points.append(tuple(float(x) for x in words[1:4]))
        elif words[:1] == ["f"]:
            ids = [int(w.split("/")[0]) for w in words[1:]]
            volume += polygon([points[i - 1 if i > 0 else len(points) + i] for i in ids])
    return volume


def bracketed(text, start):
    """The text between the bracket at or after start and its match."""
    open_at = text.index("[", start)
    return text[open_at + 1:text.index("]", open_at)], text.index("]", open_at)


def scene_text(text):
    """VRML and Inventor: each face set or NURBS surface takes the last
    coordinates before it."""
    volume, points = 0.0, []
    token = re.compile(r"\b(Coordinate4|Coordinate3|Coordinate|IndexedFaceSet|NurbsSurface)\b")
    at = 0
    while True:
        m = token.search(text, at)
        if not m:
            return volume
        kind = m.group(1)
        if kind.startswith("Coordinate"):
            body, at = bracketed(text, text.index("point", m.end()))
            points = cartesian(numbers(body), 4 if kind == "Coordinate4" else 3)
            continue
        if kind == "IndexedFaceSet":
            start = text.index("coordIndex", m.end())
            inner = token.search(text, m.end(), start)
            if inner and inner.group(1).startswith("Coordinate"):
                body, _ = bracketed(text, text.index("point", inner.end()))
                points = cartesian(numbers(body), 4 if inner.group(1) == "Coordinate4" else 3)
            body, at = bracketed(text, start)
            face = []
            for i in [int(v) for v in numbers(body)] + [-1]:
                if i < 0:
                    volume += polygon([points[k] for k in face]) if len(face) > 2 else 0
                    face = []
                else:
                    face.append(i)
            continue
        fields = text[m.end():text.index("}", m.end())]
        nu = int(re.search(r"numUControlPoints\s+(\d+)", fields).group(1))
        nv = int(re.search(r"numVControlPoints\s+(\d+)", fields).group(1))
        volume += net(points, nu, nv)
        at = m.end()


def dxf(path):
    import ezdxf
    volume = 0.0
    for e in ezdxf.readfile(path).modelspace():
        if e.dxftype() == "3DFACE":
            corners = [tuple(e.dxf.get("vtx%d" % k)) for k in range(4)]
            if corners[3] == corners[2]:
                corners.pop()
            volume += polygon(corners)
        elif e.dxftype() == "POLYLINE" and e.is_poly_face_mesh:
            for face in e.faces():
                corners = [tuple(v.dxf.location) for v in face[:-1] if v.dxf.get("flags", 0) & 64]
                volume += polygon(corners) if len(corners) > 2 else 0
    return volume


def pov(text):
    volume = 0.0
    for m in re.finditer(r"\btriangle\s*\{([^}]*)\}", text):
        corners = triples(numbers(m.group(1)))
        volume += polygon(corners[:3])
    return volume


def rib(text):
    volume = 0.0
    for m in re.finditer(r"\bNuPatch\s+(\d+)\s+\d+\s*\[[^\]]*\][^\d]*[\d.e+-]+\s+[\d.e+-]+\s+(\d+)", text):
        nu, nv = int(m.group(1)), int(m.group(2))
        body, _ = bracketed(text, text.index('"Pw"', m.end()))
        volume += net(cartesian(numbers(body), 4), nu, nv)
    for m in re.finditer(r"\bPoints(General)?Polygons\b", text):
        end = m.end()
        if m.group(1):
            # The loops of each polygon: every loop counts alone, a hole
            # turning against its outline.
            _, end = bracketed(text, end)
        counts, end = bracketed(text, end)
        ids, end = bracketed(text, end)
        body, _ = bracketed(text, text.index('"P"', end))
        points, at = triples(numbers(body)), 0
        ids = [int(v) for v in numbers(ids)]
        for n in [int(v) for v in numbers(counts)]:
            volume += polygon([points[i] for i in ids[at:at + n]])
            at += n
    for m in re.finditer(r"\bPolygon\b", text):
        body, _ = bracketed(text, text.index('"P"', m.end()))
        volume += polygon(triples(numbers(body)))
    return volume


def iges(text):
    """Rational B-spline surfaces by their nets; the meshes, two-point paths
    shared by the facets they bound, have no side."""
    lines = text.splitlines()
    params = {}
    for l in lines:
        if len(l) >= 73 and l[72] == "P":
            params.setdefault(int(l[64:72]), []).append(l[:64])
    volume = 0.0
    for chunks in params.values():
        p = [x.strip() for x in "".join(chunks).rstrip().rstrip(";").split(",")]
        if p[0] != "128":
            continue
        k1, k2, m1, m2 = (int(x) for x in p[1:5])
        nu, nv = k1 + 1, k2 + 1
        at = 10 + (nu + m1 + 1) + (nv + m2 + 1) + nu * nv
        xyz = [float(x) for x in p[at:at + 3 * nu * nv]]
        volume += net([tuple(xyz[3 * k:3 * k + 3]) for k in range(nu * nv)], nu, nv)
    return volume


def nmo(text):
    points, volume = [], 0.0
    for line in text.splitlines():
        words = line.split()
        if words[:1] == ["object"]:
            points = []
        elif words[:1] == ["v"]:
            points.append(tuple(float(x) for x in words[1:4]))
        elif words[:1] == ["f"]:
            volume += polygon([points[int(i)] for i in words[1:4]])
    return volume


def ray_dream(text):
    volume = 0.0
    for mesh in text.split("Pmsh {")[1:]:
        points = triples(numbers(" ".join(re.findall(r"Posn\s+([^\n]*)", mesh))))
        for m in re.finditer(r"Pgon\s+([^\n]*)", mesh):
            volume += polygon([points[int(i)] for i in numbers(m.group(1))])
    return volume


def artlantis(text):
    lines = text.splitlines()
    count = next(int(l.split()[0]) for l in lines if "#Nombre de points" in l)
    first = next(k for k, l in enumerate(lines) if "#Nombre de points" in l) + 1
    points = [tuple(float(x) for x in l.split()[:3]) for l in lines[first:first + count]]
    start = next(k for k, l in enumerate(lines) if "#Nombre total de facettes" in l) + 1
    volume = 0.0
    for l in lines[start:]:
        words = l.split()
        if len(words) >= 3 and not l.startswith("#") and words[2].isdigit() and len(words) == 3 + int(words[2]):
            volume += polygon([points[int(i)] for i in words[3:]])
        elif words and words[0].isdigit() and "#" in l:
            break
    return volume


def lightwave(scene):
    volume = 0.0
    for path in glob.glob(os.path.join(os.path.dirname(scene), "*.lwo")):
        data = open(path, "rb").read()
        at, points = 12, []
        while at + 8 <= len(data):
            tag, size = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
            body = data[at + 8:at + 8 + size]
            if tag == b"PNTS":
                points = [struct.unpack(">3f", body[k:k + 12]) for k in range(0, len(body), 12)]
            elif tag == b"POLS":
                k = 0
                while k < len(body):
                    n = struct.unpack(">H", body[k:k + 2])[0]
                    ids = struct.unpack(">%dH" % n, body[k + 2:k + 2 + 2 * n])
                    volume += polygon([points[i] for i in ids])
                    k += 2 + 2 * n + 2
            at += 8 + size + size % 2
    return volume


def three_dgf(path):
    """Each shape's file OUTPUTnn.DGF (its number in two digits or more, in
    the order of the numbers): a 44-byte header, then tagged blocks, points
    (1) and polygons (3), big-endian."""
    volume = 0.0
    numbered = re.compile(re.escape(os.path.basename(path)) + r"(\d{2,})\.DGF")
    folder = os.path.dirname(path) or "."
    shapes = sorted((int(m.group(1)), os.path.join(folder, m.group(0)))
                    for m in map(numbered.fullmatch, os.listdir(folder)) if m)
    for _, shape in shapes:
        data, at, points = open(shape, "rb").read(), 44, []
        while at + 8 <= len(data):
            tag, size = struct.unpack(">II", data[at:at + 8])
            body = data[at + 8:at + 8 + size]
            if tag == 1:
                n = struct.unpack(">H", body[:2])[0]
                points = [struct.unpack(">3f", body[4 + 12 * k:16 + 12 * k]) for k in range(n)]
            elif tag == 3:
                count = struct.unpack(">H", body[:2])[0]
                k = 8
                for _ in range(count):
                    n = struct.unpack(">H", body[k:k + 2])[0]
                    ids = struct.unpack(">%dH" % n, body[k + 2:k + 2 + 2 * n])
                    volume += polygon([points[i] for i in ids])
                    k += 2 + 2 * n
            at += 8 + size
    return volume


def true_space(path):
    """Chunks after the 32-byte header, little-endian: tag, version, id,
    parent, length; a PolH chunk holds its name, 24 axis floats, points,
    texture coordinates and faces (flags, corners, material, then index and
    texture index per corner)."""
    data, at, volume = open(path, "rb").read(), 32, 0.0
    while at + 20 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 16:at + 20])[0]
        body, at = data[at + 20:at + 20 + size], at + 20 + size
        if tag != b"PolH":
            continue
        k = 4 + struct.unpack("<H", body[2:4])[0] + 96
        n = struct.unpack("<I", body[k:k + 4])[0]
        points = [struct.unpack("<3f", body[k + 4 + 12 * i:k + 16 + 12 * i]) for i in range(n)]
        k += 4 + 12 * n
        k += 4 + 8 * struct.unpack("<I", body[k:k + 4])[0]
        faces, k = struct.unpack("<I", body[k:k + 4])[0], k + 4
        for _ in range(faces):
            corners = struct.unpack("<H", body[k + 1:k + 3])[0]
            ids = [struct.unpack("<I", body[k + 5 + 8 * c:k + 9 + 8 * c])[0] for c in range(corners)]
            # A curve is written as the one face naming its points in order
            # (closed: the first again), which a face of a mesh may be too.
            CURVES[0] += faces == 1 and ids[:n] == list(range(n)) and ids[n:] in ([], [0])
            volume += polygon([points[i] for i in ids])
            k += 5 + 8 * corners
    return volume


def cinema(path):
    """After the 16-byte header, big-endian chunks (id, size): an object
    (5020) holds its points (5600), quadrangles (5654) and triangles (5653),
    each a count, a zero word and the items."""
    data, at, volume, points = open(path, "rb").read(), 16, 0.0, []
    while at + 8 <= len(data):
        kind, size = struct.unpack(">II", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == 5020:
            at += 8
            continue
        n = struct.unpack(">I", body[:4])[0] if len(body) >= 4 else 0
        if kind == 5600:
            points = [struct.unpack(">3f", body[8 + 12 * k:20 + 12 * k]) for k in range(n)]
        elif kind in (5653, 5654):
            corners = 3 if kind == 5653 else 4
            for k in range(n):
                ids = struct.unpack(">%dI" % corners, body[8 + 4 * corners * k:8 + 4 * corners * (k + 1)])
                volume += polygon([points[i] for i in ids])
        at += 8 + size
    return volume


# The web player's stream, record by record: per tag, the bytes that follow
# it, a function of the stream and the place after the tag giving where the
# next record starts.  The geometry records and a few others carry their
# length; the rest have a fixed layout, or counts within it.
WORD = struct.Struct(">i")


def _word(data, at):
    return WORD.unpack_from(data, at)[0]


def _lengthed(data, at):
    return at + 4 + _word(data, at)


def _texture(data, at):
    # Projection, mapping axes and origin, type, five values, scale, angle,
    # then the count of colour-map entries of five floats and a mode each.
    at += 88
    return at + 4 + 24 * _word(data, at)


def _image(data, at):
    # Size, components, projection, mapping, channel, blend, repeats, then
    # the picture after its length.
    at += 80
    return at + 4 + _word(data, at)


WEB_RECORDS = {
    b"AZAP": lambda data, at: at + 4,  # the stream's version
    b"CRAN": _lengthed, b"GEOM": _lengthed, b"SMTY": _lengthed, b"CULL": _lengthed,
    b"NURB": _lengthed, b"NCUR": _lengthed, b"CURV": _lengthed, b"TXEX": _lengthed,
    b"VIEW": lambda data, at: at + 36,  # eye, target, up
    b"GROU": lambda data, at: at + 8 + _word(data, at + 4),  # -1, the name's length, the name
    b"MATL": lambda data, at: at + 19,  # 1, eleven bytes, 0
    b"TX2D": _texture, b"MAPP": _image,
    b"SHAP": lambda data, at: at, b"ESHA": lambda data, at: at, b"ENGR": lambda data, at: at,
    b"EGEO": lambda data, at: at,
}
# A construction record: its tag and length, its material's records (not
# for smoothing), its parameters, then its source object's records up to
# "EGEO", which the lister reads as it reads the rest.
CONSTRUCTIONS = {b"SMOO": False, b"COON": True, b"SWEE": True, b"EXTR": True}


def _parameters(data, at, kind):
    """Where a construction record's parameters end."""
    if kind == b"EXTR":
        return at + 4 + (12 if _word(data, at) else 0)  # an anchor point where it has one
    return at + (8 if kind == b"SMOO" else 12)


def web_records(data):
    """The stream's records in order, each (tag, place of its body), read by
    their lengths and layouts from the start: a tag's bytes inside another
    record's data are never taken for a record.  Raises ValueError at a tag
    it does not know or a record running past the end."""
    at, pending = 0, None
    while at + 4 <= len(data):
        tag, at = data[at:at + 4], at + 4
        if tag == b"EOF ":
            return
        if tag in CONSTRUCTIONS:
            at += 4
            if CONSTRUCTIONS[tag]:
                pending = tag
            else:
                at = _parameters(data, at, tag)
            continue
        if tag not in WEB_RECORDS:
            raise ValueError("no web-player record %r at byte %d" % (tag, at - 4))
        yield tag, at
        at = WEB_RECORDS[tag](data, at)
        if tag == b"CRAN" and pending:
            at, pending = _parameters(data, at, pending), None
        if at > len(data):
            raise ValueError("the %r record at byte %d runs past the stream's end" % (tag, at))
    raise ValueError("the stream ends without its end record")


def web_player(path):
    """The gzip stream of big-endian records (web_records): CURV (a
    polyline: its point count and points), NCUR (a NURBS curve, only
    counted: it may stand for any curve), GEOM (points, facet count, list
    length, levels, the points, then the count-prefixed facet list) and NURB (rows along u, columns along v,
    knot counts, three more words, the knots, then per column each row's
    point and weight)."""
    import gzip
    data, volume = gzip.open(path).read(), 0.0
    for tag, at in web_records(data):
        at += 4
        if tag == b"CURV":
            n = struct.unpack(">i", data[at:at + 4])[0]
            POLYLINES.append([struct.unpack(">3f", data[at + 4 + 12 * k:at + 16 + 12 * k]) for k in range(n)])
        elif tag == b"NCUR":
            CURVES[0] += 1
        elif tag == b"GEOM":
            np_, nf, length = struct.unpack(">3i", data[at:at + 12])
            at += 16
            points = [struct.unpack(">3f", data[at + 12 * k:at + 12 * k + 12]) for k in range(np_)]
            ids = struct.unpack(">%di" % length, data[at + 12 * np_:at + 12 * np_ + 4 * length])
            k = 0
            for _ in range(nf):
                volume += polygon([points[i] for i in ids[k + 1:k + 1 + ids[k]]])
                k += ids[k] + 1
        elif tag == b"NURB":
            rows, columns, ku, kv = struct.unpack(">4i", data[at:at + 16])
            at += 28 + 4 * (ku + kv)
            values = struct.unpack(">%df" % (4 * rows * columns), data[at:at + 16 * rows * columns])
            volume += net([tuple(values[4 * k:4 * k + 3]) for k in range(rows * columns)], rows, columns)
    return volume


def figures():
    """Triangles, area and box of the faces read."""
    triangles, area = 0, 0.0
    lo, hi = [float("inf")] * 3, [float("-inf")] * 3
    for corners in FACES:
        # A face's area by its vector area, which a concave face's fan
        # triangles give with their signs.
        normal = [0.0] * 3
        for k in range(1, len(corners) - 1):
            a, b, c = corners[0], corners[k], corners[k + 1]
            if a == b or b == c or c == a:
                continue
            triangles += 1
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            normal = [normal[i] + cross[i] for i in range(3)]
            for p in (a, b, c):
                lo = [min(lo[i], p[i]) for i in range(3)]
                hi = [max(hi[i], p[i]) for i in range(3)]
        length = sum(x * x for x in normal) ** 0.5
        area += length / 2
        if length > 0 and len(corners) > 3:
            size = max(max(abs(p[i] - corners[0][i]) for i in range(3)) for p in corners)
            WARPED[0] += any(abs(sum((p[i] - corners[0][i]) * normal[i] for i in range(3))) > 1e-6 * size * length
                             for p in corners)
    box = " ".join("%.9g" % x for x in lo + hi) if triangles else ""
    length, llo, lhi = 0.0, [float("inf")] * 3, [float("-inf")] * 3
    for line in POLYLINES:
        length += sum(sum((a - b) ** 2 for a, b in zip(p, q)) ** 0.5 for p, q in zip(line, line[1:]))
        for p in line:
            llo = [min(llo[i], p[i]) for i in range(3)]
            lhi = [max(lhi[i], p[i]) for i in range(3)]
    lines = " ".join("%.9g" % x for x in llo + lhi) if length else ""
    return "%d %.9g %s\nnets %d\nwarped %d\ncurves %d\npolylines %d %.9g %s" % (
        triangles, area, box, NETS[0], WARPED[0], CURVES[0], len(POLYLINES), length, lines)


def main(path, figures_only=False):
    ext = os.path.splitext(path)[1].lower()
    text = lambda: open(path, encoding="latin-1").read()
    readers = {".stl": lambda: stl(text()), ".obj": lambda: obj(text()), ".wrl": lambda: scene_text(text()),
               ".iv": lambda: scene_text(text()), ".dxf": lambda: dxf(path), ".pov": lambda: pov(text()),
               ".rib": lambda: rib(text()), ".igs": lambda: iges(text()), ".nmo": lambda: nmo(text()),
               ".rds": lambda: ray_dream(text()), ".car": lambda: ray_dream(text()),
               ".db": lambda: artlantis(text()), ".lws": lambda: lightwave(path),
               ".3dgf": lambda: three_dgf(path), ".cob": lambda: true_space(path),
               ".c4d": lambda: cinema(path), ".z3d": lambda: web_player(path)}
    if ext not in readers:
        return 2
    FACES.clear()
    POLYLINES.clear()
    NETS[0] = WARPED[0] = CURVES[0] = 0
    volume = readers[ext]()
    print(figures() if figures_only else "%.9g" % volume)
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--figures"]:
        sys.exit(max(main(path, True) for path in sys.argv[2:]))
    sys.exit(main(sys.argv[-1]))
