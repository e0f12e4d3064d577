// Kernel entry points that callers already need but whose family is not
// built yet.
//
// Rule of this file: each entry sets the last error and answers failure.
// Where its contract leaves the given objects untouched (re-evaluating NURBS
// on a tree that holds none, say), it succeeds for those and fails only on
// the kinds it cannot handle yet.  Nothing elsewhere may fake a result, and
// this file only shrinks: the change that builds a function deletes its
// entry here.
#include "geokern/memory.h"
