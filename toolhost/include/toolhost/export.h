// Export macro of toolhost: the library is built with hidden visibility and
// only what is marked TOOLHOST_API is bound by name by the plug-ins.
#pragma once

#define TOOLHOST_API __attribute__((visibility("default")))
