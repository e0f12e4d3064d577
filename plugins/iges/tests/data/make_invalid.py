#!/usr/bin/env python3
"""Writes the bad IGES files of invalid/ from the small corpus file
iges5x/100-000.igs, one fault each (the reader's message in the name)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
lines = open(os.path.join(HERE, "corpus/iges5x/100-000.igs")).read().split("\n")[:9]


def line(data, letter, seq):
    return data.ljust(72)[:72] + letter + str(seq).rjust(7)


def write(name, rows, end="\n"):
    with open(os.path.join(HERE, "invalid", name), "w", newline="") as f:
        f.write(end.join(rows) + end)


S, G1, G2, G3, G4, D1, D2, P1, T = lines
write("m1002_no_terminate.igs", lines[:8])
write("m1003_short_parameter_line.igs", lines[:7] + [P1[:79]] + [T])
write("m1004_long_line.igs", lines[:5] + [D1 + " "] + lines[6:])
write("m1001_directory_field.igs", lines[:5] + [D1[:16] + "     12A" + D1[24:]] + lines[6:])
write("m1007_parameter_pointer_zero.igs", lines[:7] + [P1[:64] + "       0" + P1[72:]] + [T])
write("m1010_odd_directory.igs", lines[:6] + [P1, T])
write("m1005_binary_letter.igs", lines[:7] + [P1[:72] + "B" + P1[73:]] + [T])
write("m1009_sequence_text.igs", lines[:7] + [P1[:73] + "     1x"] + [T])
write("m1011_stray_line.igs", lines[:8] + [line("stray", "S", 2)])
write("m1012_huge_hollerith.igs", [S, line("1H,,1H;,2000000000Habc;", "G", 1)] + lines[5:])
write("m1012_huge_exponent.igs", [S, line("1H,,1H;,,,,,32,38,15,308,15,,1D99999999999;", "G", 1)] + lines[5:])
write("m1012_type_1000.igs", lines[:5] + [D1.replace("     100", "    1000", 1), D2.replace("     100", "    1000", 1)] + lines[7:])
write("m1012_directory_types_differ.igs", lines[:6] + [D2.replace("     100", "     110", 1)] + lines[7:])

# Found by the fuzz target: a property count whose list the record leaves
# out, under a hierarchy-property parent (no property: message 1016).
write("m1016_property_count_without_list.igs", [
    line("seed", "S", 1),
    line("1H,,1H;,4HSEND,5Hp.igs,3HSYS,3H1.0,32,38,6,308,15,4HRECV,1.0,2,2HMM,1,0.", "G", 1),
    line("1,15H20240101.120000,0.001,100.0,6HAuthor,3HOrg,11,0,15H20240102.120000;", "G", 2),
    line("     102       1       0       1       0       0       0       000000002", "D", 1),
    line("     102       0       0       1       0                               0", "D", 2),
    line("     110       2       0       1       0       0       0       000010000", "D", 3),
    line("     110       0       0       1       0                               0", "D", 4),
    line("102,1,3;".ljust(64) + "1".rjust(8), "P", 1),
    line("110,0,0,0,1,0,0,1,1,5;".ljust(64) + "3".rjust(8), "P", 2),
    line("S      1G      2D      4P      2", "T", 1)])
