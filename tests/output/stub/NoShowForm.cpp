// A library that loads but exports no ShowForm.
extern "C" __attribute__((visibility("default"))) int NotTheProcedure() { return 7; }
