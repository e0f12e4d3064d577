// The colours of a shape's faces and the shape cut into one face set per
// colour.  A kernel object holds one colour, so a shape whose material
// binding (or VRML 2.0 colour node) gives its faces several colours becomes
// one object per colour; a face coloured per vertex takes the mean of its
// corners' colours.
#pragma once

#include <Inventor/SbColor.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class SoCallbackAction;
class SoNode;
class SoVRMLIndexedFaceSet;

// The face colours of an index list (runs ending at -1) under the current
// material binding: one per run, or none when the binding is OVERALL or the
// material holds one colour.  materialIndex: the shape's index list, null
// or empty (one entry of -1 counts as empty) when it has none.  Indices
// past the colour list take its last colour.
std::vector<SbColor> MaterialFaceColours(SoCallbackAction* action, int numIndices, const int32_t* coordIndex,
                                         int numMaterialIndices, const int32_t* materialIndex);

// Whether a shape's vertex property (null, or any node) is one that holds
// colours (orderedRGBA): while the shape generates, they replace the
// material's diffuse colours, under the vertex property's own binding.
bool VertexPropertyHoldsColours(const SoNode* vertexProperty);

// The same from a shape's own vertex property (null, or any node) under
// its own binding, where it holds colours (orderedRGBA): they replace the
// material's diffuse colour, one colour for every face when it holds one.
// None where it holds no colour.
std::vector<SbColor> VertexPropertyFaceColours(const SoNode* vertexProperty, int numIndices, const int32_t* coordIndex,
                                               int numMaterialIndices, const int32_t* materialIndex);

// The same for one triangle the library generated, from its corners'
// material indices: the mean of the diffuse colours in force there (a
// vertex property's while its shape generates).
SbColor MaterialCornerColour(SoCallbackAction* action, const int (&materialIndex)[3]);

// Whether the current material gives a shape's parts or faces more than one
// colour.
bool ManyMaterialColours(SoCallbackAction* action);

// The face colours of a VRML 2.0 face set from its colour node, per face
// or per vertex as its colorPerVertex field says; none without a colour
// node.  The colour node replaces the material's diffuse colour.
std::vector<SbColor> VrmlFaceColours(const SoVRMLIndexedFaceSet* node);

// The faces of one colour: its entries of the split's index lists, the
// runs of the shape's index list (each ending at -1) and, beside them, the
// runs of its texture index list.
struct ColourRun {
  SbColor colour;
  int faces = 0;
  size_t first = 0, size = 0;  // its entries [first, first + size)
};

// A shape's faces by colour: both index lists hold each colour's faces
// together, one colour after another, so that a shape of many colours
// costs a few lists, not a few for each colour.
struct ColourSplit {
  std::vector<ColourRun> runs;
  std::vector<int> coordIndex;
  std::vector<int> texCoordIndex;  // empty without a texture index list
  const int* coordIndexOf(const ColourRun& run) const { return coordIndex.data() + run.first; }
  const int* texCoordIndexOf(const ColourRun& run) const {
    return texCoordIndex.empty() ? nullptr : texCoordIndex.data() + run.first;
  }
};

// The faces sorted by colour, the colours in order of first use, each
// colour's faces in their order; faces past the colour list take the last
// colour.  texCoordIndex: null, or as long as the index list.
ColourSplit SplitByColour(int numIndices, const int32_t* coordIndex, const int32_t* texCoordIndex,
                          const std::vector<SbColor>& faceColours);
