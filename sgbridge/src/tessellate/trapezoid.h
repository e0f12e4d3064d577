// The trapezoidation triangulator: a polygon with holes, as closed chains of
// segments in the plane (outlines counter-clockwise, holes clockwise), into
// counter-clockwise triangles.  Its tables are module-wide: one polygon at a
// time.
#pragma once

// Sizes and clears the tables for n segments; false without memory.
bool PrepareSegments(int n);
// Ends the polygon.  Tables of a small polygon stay allocated for the next.
void ReleaseSegments();
// Segment k (1..n) starts at (x, y); next and prev are its neighbours in its
// contour.  False for numbers outside the tables.
bool SetSegment(int k, double x, double y, int next, int prev);
// The insertion order, from a private generator reseeded for every polygon.
void ShuffleSegments(int n);
// The trapezoidation; false when the polygon is given up (a table full, a
// failed location, coordinates beyond 2^30 or not numbers).  A segment that
// crosses the polygon is reported ("Self Insecting Polygons") and the
// trapezoidation goes on.
bool BuildTrapezoids(int n);
// Tests: whether each phase relocates both ends of every segment not yet
// inserted, instead of locating a vertex once for both its segments (the
// default); the triangles are the same either way.
void SetPlainRelocation(bool on);
// The monotone pieces; 0 when there are none or the polygon is given up.
int SplitMonotone(int n);
// Writes up to capacity triangles (vertex numbers 1..n, counter-clockwise);
// returns their count, 0 when the polygon is given up.
int TriangulatePieces(int n, int pieces, int (*triangles)[3], int capacity);
