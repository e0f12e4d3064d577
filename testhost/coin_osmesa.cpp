// Coin finds its GL entry points through GLX's look-up.  Drawn headless
// into Mesa's off-screen context there is no GLX context, and every entry
// point GLX hands back draws nothing: a face set Coin draws through them
// leaves the picture empty.  The programs that take Coin's render as their
// yardstick answer the look-up from Mesa's off-screen library instead.
#include <GL/osmesa.h>

extern "C" {

__attribute__((visibility("default"))) OSMESAproc glXGetProcAddress(const unsigned char* name) {
  return OSMesaGetProcAddress(reinterpret_cast<const char*>(name));
}

__attribute__((visibility("default"))) OSMESAproc glXGetProcAddressARB(const unsigned char* name) {
  return OSMesaGetProcAddress(reinterpret_cast<const char*>(name));
}

}  // extern "C"
