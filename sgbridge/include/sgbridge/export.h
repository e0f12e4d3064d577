// Export mark of sgbridge: the library is built with hidden visibility and
// only what is marked SGBRIDGE_API is bound by the importers.
#pragma once

#define SGBRIDGE_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define SGBRIDGE_BEGIN_C extern "C" {
#define SGBRIDGE_END_C }
#else
#define SGBRIDGE_BEGIN_C
#define SGBRIDGE_END_C
#endif
