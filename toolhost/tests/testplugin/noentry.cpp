// A shared library that is not a tool: it has no entry and no declaration.
extern "C" __attribute__((visibility("default"))) int notATool() { return 0; }
