// A library the tests copy into a folder of their own and load, so that the
// core's "module folder" lies where the test wants it.
extern "C" __attribute__((visibility("default"))) int ol_module_probe() { return 1; }
