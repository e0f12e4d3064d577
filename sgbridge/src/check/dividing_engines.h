// The engines Coin answers a changed input of with an integer division by
// another input that a scene may set to 0: a Counter divides by its step
// when its reset changes to at least its min; a TimeCounter divides (or
// takes the remainder) by its step when its step, min, max or reset
// changes, and as it evaluates a count off its last one.  The process ends
// with SIGFPE there.  The text cannot tell every value that reaches those
// inputs (a field connection, an engine's output, a copy), so the guard
// stands at the division itself: while it lives, Coin creates these
// engines as guarded ones, alike in everything but that a change that
// would divide by 0 is noted and the step made 1 before Coin's engine sees
// the change; the import then refuses the scene with the reason.  Every
// other engine type Coin registers divides by no input in integers (the
// Calculator's / and % are of floats, 0 answered; the VRML interpolators
// divide by the count of their keys only when they have some).
#pragma once

#include <string>

namespace sgbridge {

// Makes Coin create the engines above as guarded ones while it lives, and
// forgets what the guards noted before; nested guards share the outermost.
// The engines made keep their guard after it ends.
class DividingEnginesGuard {
 public:
  DividingEnginesGuard();
  ~DividingEnginesGuard();
  DividingEnginesGuard(const DividingEnginesGuard&) = delete;
  DividingEnginesGuard& operator=(const DividingEnginesGuard&) = delete;

  // Why the scene is refused when a guarded engine kept a division by 0
  // from Coin since the outermost guard began ("a Counter's step is 0
  // ..."), else empty.
  static std::string refusal();
};

}  // namespace sgbridge
