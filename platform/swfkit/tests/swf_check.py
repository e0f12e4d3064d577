# What yaswfp makes of a movie, one fact a line ("key value ..."):
#   signature, version, frame (xmin xmax ymin ymax in twips), frameCount,
#   tags (names in file order), undecoded (names of the tags yaswfp could
#   not decode), places (depth:character id ...), actions (the actions of
#   every DoAction), then per DefineShape3 a line "shape key=value ...":
#   id, fills (fill styles of every section), extended (1 when a style
#   array used the extended count), sections, filledPaths, openPaths
#   (filled paths that do not end where they began), line1 line2 line3
#   (paths drawn with each line style), maxX (the rightmost pen position),
#   bigDelta (the largest edge delta), and "colours r,g,b,a ..." of its
#   fill styles.
# Usage: swf_check.py MOVIE
import sys

from yaswfp import swfparser


def walk_shape(tag):
    shape = tag.Shapes
    out = {"id": tag.ShapeId, "fills": [], "extended": False, "sections": 1, "filledPaths": 0,
           "openPaths": 0, "lines": {}, "maxX": None, "bigDelta": 0}

    def styles(fill_array, line_array):
        out["fills"] += [list(f.Color) for f in fill_array.FillStyles]
        if fill_array.FillStyleCount == 0xFF or line_array.LineStyleCount == 0xFF:
            out["extended"] = True

    styles(shape.FillStyles, shape.LineStyles)
    x = y = 0
    start = None
    fill = line = 0

    def close_path():
        if start is not None and fill and (x, y) != start:
            out["openPaths"] += 1

    def note_x():
        out["maxX"] = x if out["maxX"] is None else max(out["maxX"], x)

    for r in shape.ShapeRecords:
        if r.TypeFlag == 0:
            if getattr(r, "StateNewStyles", 0):
                close_path()
                start = None
                styles(r.FillStyles, r.LineStyles)
                out["sections"] += 1
            if r.StateMoveTo:
                close_path()
                x, y = r.MoveDeltaX, r.MoveDeltaY
                start = (x, y)
                note_x()
            if r.StateFillStyle1:
                fill = r.FillStyle1
            if r.StateFillStyle0 and r.FillStyle0:
                fill = r.FillStyle0
            if r.StateLineStyle:
                line = r.LineStyle
            if r.StateMoveTo:
                if fill:
                    out["filledPaths"] += 1
                if line:
                    out["lines"][str(line)] = out["lines"].get(str(line), 0) + 1
        else:
            dx = getattr(r, "DeltaX", 0)
            dy = getattr(r, "DeltaY", 0)
            out["bigDelta"] = max(out["bigDelta"], abs(dx), abs(dy))
            x += dx
            y += dy
            note_x()
    close_path()
    return out


def main():
    movie = swfparser.parsefile(sys.argv[1])
    h = movie.header
    lines = ["signature " + h.Signature, "version %d" % h.Version,
             "frame " + " ".join(str(v) for v in h.FrameSize), "frameCount %d" % h.FrameCount]
    tags, undecoded, places, actions, shapes = [], [], [], [], []
    for tag in movie.tags:
        kind = type(tag).__name__
        tags.append(tag.name)
        if kind in ("FailingObject", "UnknownObject"):
            undecoded.append(tag.name)
        elif tag.name == "DefineShape3":
            shapes.append(walk_shape(tag))
        elif tag.name == "PlaceObject2":
            places.append("%d:%d" % (tag.Depth, tag.CharacterId))
        elif tag.name == "DoAction":
            actions += [a.name for a in tag.Actions]
    lines += ["tags " + " ".join(tags), "undecoded " + " ".join(undecoded), "places " + " ".join(places),
              "actions " + " ".join(actions)]
    for sh in shapes:
        facts = ["id=%d" % sh["id"], "fills=%d" % len(sh["fills"]), "extended=%d" % sh["extended"],
                 "sections=%d" % sh["sections"], "filledPaths=%d" % sh["filledPaths"],
                 "openPaths=%d" % sh["openPaths"], "maxX=%d" % (sh["maxX"] or 0), "bigDelta=%d" % sh["bigDelta"]]
        facts += ["line%d=%d" % (k, sh["lines"].get(str(k), 0)) for k in (1, 2, 3)]
        lines.append("shape " + " ".join(facts))
        lines.append("colours " + " ".join(",".join(str(c) for c in f) for f in sh["fills"]))
    print("\n".join(lines))


main()
