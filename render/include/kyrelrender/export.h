// Linkage of the render library: a static library with a C interface, built
// into each module that uses it (hidden there like the module's own code).
#pragma once

#define RT_API

#ifdef __cplusplus
#define RT_BEGIN_C extern "C" {
#define RT_END_C }
#else
#define RT_BEGIN_C
#define RT_END_C
#endif
