// The bridge's support layer: a diagnostic log, the exit hook through which
// an importer abandons an import, a tagged allocator whose blocks can be told
// apart from other memory, and the face-set and line-set builders that
// assemble closed loops and polylines from edge segments given in any order
// and direction.
//
// All state is module-wide: one face set, one line set and one loop exist at
// a time in the process.  The face set, the line set and their arrays belong
// to the layer until the matching destroy call; callers read them and never
// free them.
#pragma once

#include "sgbridge/export.h"

// A face set: for every face the point indices of its loop in walking order
// followed by -1.  Faces that meet at equal coordinates share point indices.
struct XAV_FACESET {
  int numFaces;
  int numPoints;
  float* points;  // numPoints x (x, y, z)
  int numIndices;
  int* indices;
};

// One chain of points.  The point count is the first field on purpose:
// callers hand the record itself on as a one-entry list of set sizes.
struct XAV_LINESET {
  int numPoints;
  float* points;  // numPoints x (x, y, z)
};

// A vertex of the loop being built: successor -1 when it has none.
struct XAV_VERTEX {
  float x, y, z;
  int successor;
};

struct XAV_LOOP {
  int numVertices;
  XAV_VERTEX* vertices;
};

typedef void (*XAV_EXITFUN)(int code);

SGBRIDGE_BEGIN_C

// Where xavLog appends: a file path, or null for no log (the default).  The
// path is copied.  Only the host sets it; the log is best-effort.
SGBRIDGE_API void xavSetLogFile(const char* path);
// Formats printf-style (cut to 4,095 characters) and appends the text to the
// log file, opened and closed again per call.  Returns 0; nothing happens
// without a log file or when it cannot be opened.
SGBRIDGE_API int xavLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs "xavExit..." and then " does nothing\n" (no exit function installed:
// returns normally, so callers must be ready for that) or " call exitfun\n"
// before calling the exit function with code.
SGBRIDGE_API void xavExit(int code);
// Installs fn (null removes it) and returns it.
SGBRIDGE_API XAV_EXITFUN xavSetExitFun(XAV_EXITFUN fn);

// A block of size bytes behind a 4-byte tag "xav\0"; null for a negative
// size or when memory runs out.
SGBRIDGE_API void* xavmalloc(int size);
// Resizes a block of xavmalloc, contents and tag kept.  Null, with nothing
// allocated, for null, for a pointer that is not a live tagged block and for
// a negative size; null when memory runs out, the old block then still valid.
// A foreign pointer is recognised without reading the memory before it.
SGBRIDGE_API void* xavrealloc(void* block, int size);
// Frees a block of xavmalloc; null and foreign pointers are ignored.
SGBRIDGE_API void xavfree(void* block);

// Destroys any face set and the loop, and makes an empty face set with no
// loop open.  Null when memory runs out.
SGBRIDGE_API XAV_FACESET* xavStartFaceSet(void);
// Destroys any line set and the loop, makes an empty line set and opens a
// loop, which it returns (null when memory runs out).
SGBRIDGE_API XAV_LOOP* xavStartLineSet(void);
// Opens a new empty loop (the previous one discarded); null with neither a
// face set nor a line set.
SGBRIDGE_API XAV_LOOP* xavStartFace(void);
// Adds the segment to the loop: each end is matched to a loop vertex by
// exact equality or appended.  0 when no loop is open, else 1.  Memory
// running out discards the loop and loses the scene being written
// (wrOutOfMemory), as it does in xavEndFace.
SGBRIDGE_API int xavAddSegment(float x1, float y1, float z1, float x2, float y2, float z2);
// Ends the loop: as the chain of the line set when one exists (a loop that
// is not exactly one chain destroys the line set), else as a face of the
// face set (a loop that does not close is dropped, the face set as before).
// 1 when taken, else 0.
SGBRIDGE_API int xavEndFace(void);
// The face set, or null (and the set destroyed) when it holds no face.  A
// returned face set marks meshes of the next scene traversal for edges and
// consistent orientation.
SGBRIDGE_API XAV_FACESET* xavEndFaceSet(void);
// The line set, or null (and the set destroyed) when it holds fewer than 2
// points.
SGBRIDGE_API XAV_LINESET* xavEndLineSet(void);
SGBRIDGE_API void xavDestroyFaceSet(void);
SGBRIDGE_API void xavDestroyLineSet(void);

SGBRIDGE_END_C
