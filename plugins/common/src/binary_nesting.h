// The nesting of a binary Inventor scene, found before Coin reads it.
//
// Coin's binary reader recurses once for every node inside another (a
// group's child, the node of an SFNode or MFNode field), and a level costs
// a file a dozen bytes: a hostile file nests deep enough to overflow any
// stack, and the graph check sees the depth only once Coin has read it all.
// The scan walks the same records without recursion, reading field values
// with the fields' own readers, so that a scene too deep is refused before
// Coin reads it, and one that passes is read on a stack sized for the
// depth it may have.
#pragma once

#include <cstddef>
#include <string>

namespace scenefile {

enum class BinaryScan {
  Within,    // the records nest no deeper than the limit
  TooDeep,   // a record nests deeper: *why names the limit
  Unchecked  // a record the scan cannot follow: *why says which
};

// Scans the binary Inventor scene of size bytes (its header included) for
// records nested more than maxDepth levels below the root that Coin makes
// (that root counts as one level).  A scene that ends inside a record is
// Within when what came before it nests within the limit: Coin reads no
// further than its end.  Only Inventor 2.1 binary is followed; references,
// group children and node fields are; connections, paths, engines, nodes
// Coin does not know and VRML 2 nodes are Unchecked.
BinaryScan scanBinaryNesting(const char* bytes, size_t size, int maxDepth, std::string* why);

}  // namespace scenefile
