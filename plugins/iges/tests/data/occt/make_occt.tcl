# Writes the three IGES files of this folder with Open CASCADE's DRAW:
#   occt-draw -b -f make_occt.tcl
# wire.igs: a closed wire of a line, a circular arc and a Bezier curve;
# polyline.igs: a compound of a three-segment polyline, the arc and the
# Bezier curve (a group of a composite of lines, an arc, a B-spline);
# cut.igs: a box with a sphere cut out of a corner, faces as trimmed
# surfaces.
pload MODELING DATAEXCHANGE
line l 0 0 0 1 0 0
trim l l 0 5
mkedge e1 l
circle c 0 0 0 0 0 1 5
trim c c 0 1.5707963267948966
mkedge e2 c
beziercurve bz 3 0 5 0 -3 2 0 0 0 0
mkedge e3 bz
wire w e1 e2 e3
brepiges w wire.igs
polyline p 0 0 0 10 0 0 10 10 0 0 10 5
compound p e2 e3 pw
brepiges pw polyline.igs
box b 10 20 30
psphere s 5
bop b s
bopcut r
brepiges r cut.igs
exit
