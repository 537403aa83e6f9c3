// A library the X benchmarks copy into a folder of their own and load, so
// that the core's "module folder" (where its settings file lies) is theirs
// and never the build's.
extern "C" __attribute__((visibility("default"))) int ol_bench_module() { return 1; }
