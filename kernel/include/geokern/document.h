// The name of the document a window shows (a file name, extension
// included), kept by the kernel beside the window for the host, which
// names its documents, and for the tools that offer file names from it.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// Names the window's document with a copy of name; null or "" forgets the
// name (as the host does when the window closes).  Nothing for a null
// window.
GEOKERN_API void winSetDocumentName(const WINDOW3D* window, const char* name);
// The window's document name; "" when it has none.  Valid until the name
// of that window is set again.
GEOKERN_API const char* winGetDocumentName(const WINDOW3D* window);

GEOKERN_END_C
