// libjpeg's error manager with a way back: an error jumps to the caller's
// setjmp on `back` instead of ending the process, its message in `text`.
// Plain data only, so that the jump skips no destructor; between the
// setjmp and the end of the libjpeg calls the caller keeps no live C++
// object either.
#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace kyrelplugin {

struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

extern "C" {

// The error exit: the message into text, then the jump back.
inline void jpegErrorJump(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, e->text);
  std::longjmp(e->back, 1);
}

// A warning (damaged data: a corrupt or truncated stream) is an error too;
// trace messages are dropped.
inline void kyrelJpegWarningIsError(j_common_ptr info, int level) {
  if (level < 0) jpegErrorJump(info);
}

}  // extern "C"

// The standard manager with the jump back installed, for the libjpeg
// object's err field; warnings fail too when warningsFail.
inline jpeg_error_mgr* jpegErrorsWithJump(JpegErrors* errors, bool warningsFail) {
  jpeg_error_mgr* base = jpeg_std_error(&errors->base);
  base->error_exit = jpegErrorJump;
  if (warningsFail) base->emit_message = kyrelJpegWarningIsError;
  errors->text[0] = '\0';
  return base;
}

}  // namespace kyrelplugin
