// A component that loads but lacks DecryptFile.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
