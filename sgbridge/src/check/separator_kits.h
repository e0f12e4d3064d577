// The node kits whose topSeparator Coin takes for a Separator (a
// SeparatorKit, a ShapeKit, a WrapperKit): as a kit's read ends, Coin
// connects the kit's caching and culling fields into the fields of its
// topSeparator without asking its type.  Where the read succeeds, Coin has
// dropped a node of another type from the part with a warning by then;
// where the read fails past the part (a field the kit lacks, a value that
// does not read), the part still holds that node, and the connection
// writes past it (a Group, a Switch) or into other fields (a LOD), and
// crashes.  The text cannot tell every read that fails, so the guard stands
// at the connection: while it lives, Coin creates these kits as guarded
// ones, alike in everything but that a topSeparator holding another type
// when the connections are made is noted and emptied first; the import then
// refuses the scene, whose read has failed, with the reason.
#pragma once

#include <string>

namespace sgbridge {

// Makes Coin create the kits above as guarded ones while it lives, and
// forgets what the guards noted before; nested guards share the outermost.
class SeparatorKitsGuard {
 public:
  SeparatorKitsGuard();
  ~SeparatorKitsGuard();
  SeparatorKitsGuard(const SeparatorKitsGuard&) = delete;
  SeparatorKitsGuard& operator=(const SeparatorKitsGuard&) = delete;

  // Why the scene is refused when a guarded kit's topSeparator held a node
  // of another type as its connections were made since the outermost guard
  // began ("the part topSeparator of a ShapeKit takes a Separator, not the
  // LOD it holds, ..."), else empty.
  static std::string refusal();
};

}  // namespace sgbridge
