// The kernel fatal error as seen from C++.
//
// garbyTryToRaise throws FatalError for whichever branch the host armed; the
// host catches it where it armed that branch (its jump target or the
// tool-context boundary).  The exception unwinds only through code of this
// system: a kernel callback handed to a C library (GLU, qsort, libjpeg,
// zlib) runs its body through ExceptionRelay, which keeps the exception,
// lets the library stop, and rethrows once the library call has returned.
#pragma once

#include <exception>
#include <utility>

#include "geokern/export.h"

namespace geokern {

enum class FatalBranch {
  HostJump,         // gVediziUse: the host's jump buffer gVediziJumping
  OutOfMemCapture,  // gMESACaptureOutOfMem: the host's gMESAOpenJump
  ToolFatal,        // gPrevContext: the structured exception kToolFatalCode
};

constexpr unsigned kToolFatalCode = 0xE0000001u;

class GEOKERN_API FatalError : public std::exception {
 public:
  explicit FatalError(FatalBranch branch) : branch_(branch) {}
  FatalBranch branch() const noexcept { return branch_; }
  // The platform code of the tool-fatal branch; 1 (the jump value) otherwise.
  unsigned code() const noexcept { return branch_ == FatalBranch::ToolFatal ? kToolFatalCode : 1u; }
  const char* what() const noexcept override;

 private:
  FatalBranch branch_;
};

// Carries an exception across a C library that calls back into the kernel.
class ExceptionRelay {
 public:
  // Runs fn; an exception is kept instead of leaving.  Returns false when
  // fn threw (now or earlier), so the callback can tell the library to stop.
  template <class Fn>
  bool run(Fn&& fn) noexcept {
    if (pending_) return false;
    try {
      std::forward<Fn>(fn)();
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }
  bool failed() const noexcept { return static_cast<bool>(pending_); }
  // Called after the library returned.
  void rethrowIfAny() {
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  }

 private:
  std::exception_ptr pending_;
};

}  // namespace geokern
