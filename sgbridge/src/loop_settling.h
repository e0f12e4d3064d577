// The loops of fields the engine walk leaves (Loops::ToTraversal),
// settled by Coin's own code: which field of a loop keeps its value
// depends on which one Coin asks for first, down to the order a node's
// own action reads its fields in.
#pragma once

class SoNode;

namespace sgbridge {

// Coin's callback traversal of the checked graph under root, drawing
// nothing: every field Coin's own code reads on the way is evaluated as
// Coin evaluates it, the loops settleEngines left among them too.  Shapes
// whose primitives Coin makes from counts and indices, and the nodes the
// conversion passes over (textures naming files, texture units no display
// has, Geo nodes), are not entered: their values are checked at the
// conversion.  Runs only on a graph checkGraph lets through, on the
// scene's stack (a loop is followed as deep as it is long).
void settleLeftLoops(SoNode* root);

}  // namespace sgbridge
