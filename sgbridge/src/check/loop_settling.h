// The loops the engine walk leaves (Loops::ToTraversal), through engines
// or not, settled by Coin's own code: which field of a loop keeps its value
// depends on which one Coin asks for first, down to the order a node's
// own action reads its fields in.
#pragma once

class SoNode;

namespace sgbridge {

class LeftLoops;

// Coin's callback traversal of the checked graph under root, drawing
// nothing: every left field (left) Coin's own code reads on the way is
// evaluated as Coin evaluates it, so that each loop keeps the value Coin
// leaves it.  Only what the loops need is made: a shape is entered where
// Coin makes it from a few numbers (a cube, a cone, a cylinder, a sphere)
// and it holds a left field; of every other shape the left fields of the
// nodes it holds and its own are read in the order Coin reads them, and
// its primitives, which Coin makes from counts and indices the conversion
// checks first, are not made.  Not entered either: the nodes the
// conversion passes over (textures naming files, texture units no display
// has, Geo nodes) and a node that reaches a field held back.  Runs only on
// a graph checkGraph lets through, on the scene's stack (a loop is
// followed as deep as it is long).  Answers how many shapes it made.
int settleLeftLoops(SoNode* root, LeftLoops& left);

}  // namespace sgbridge
