// Whether the scene-graph library can generate the primitives of a shape
// without reading past its arrays: it uses the counts and indices of the
// shape as they stand.
#pragma once

#include <string>

class SoCallbackAction;
class SoNode;

// Whether the library's generation of a shape reads only what the shape
// and the state hold, and where it would read past a list, the clause a
// note names the shape by ("with a face past its 2 points", "with 1
// normal where Coin reads 4"); empty where the shape is passed over for
// another reason, which is said elsewhere or not at all.
// Where the state holds too few normals for the shape's binding, Coin's
// generation would read past them: the shape is generated with the
// normals hidden from it (ownNormals), and Coin makes its own, as it does
// for a shape given none; the import takes only the points.
struct GenerationCheck {
  bool safe = true;
  std::string readsPast;
  bool ownNormals = false;
};

// The counts and bindings are those the generation reads: the state's,
// with the shape's vertex property applied.  Coordinates, and normals
// under every binding (too few of them hidden, above), are counted as the
// generation counts them off;
// texture coordinates where it reads them (a texture in force); colours
// only where an index list names them (the generation numbers the others).
GenerationCheck CheckGeneration(SoCallbackAction* action, SoNode* node);

// False when a vertex shape's coordinate, normal, colour or texture
// coordinate indices, or its vertex counts, reach past what the shape or
// the traversal state holds, or a triangle strip holds fewer than three
// vertices (strip_sets.h reads such a set without the library), or a -1
// count stands beside others.  Shapes without vertices pass.
bool SafeToGenerate(SoCallbackAction* action, SoNode* node);

// Whether the library's generation of a 3D text would run through a null
// pointer: a text that draws its sides follows the first profile the state
// holds, and one that gives no points (no index, or a NURBS profile with
// fewer knots than its points need) leaves the side's outline unmade.  A
// text that draws only its front and back, or with no profile at all,
// passes.
bool TextSidesAlongNoProfile(SoCallbackAction* action, SoNode* node);

// Why the library's generation of an indexed triangle strip set would read
// through a missing index list, else empty: a binding per part or per face
// indexed, of its colours or of the normals the state holds (its vertex
// property's included), with no index list of that kind, one empty or
// opening with a negative entry.  The library falls back on the coordinate
// indices only for a binding per vertex.
std::string IndexedBindingRefusal(SoCallbackAction* action, SoNode* node);
