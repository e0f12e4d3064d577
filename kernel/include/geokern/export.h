// Export macro of geokern: the library is built with hidden visibility and
// only what is marked GEOKERN_API is seen by the host and the plug-ins.
#pragma once

#define GEOKERN_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define GEOKERN_BEGIN_C extern "C" {
#define GEOKERN_END_C }
#else
#define GEOKERN_BEGIN_C
#define GEOKERN_END_C
#endif
