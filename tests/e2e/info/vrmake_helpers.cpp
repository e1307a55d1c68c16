// The helpers of the vrexport make tests (making movies, `vrexport info
// --json` parsed, reading and writing files), built into this test too so
// that the VR report is read the same way everywhere.
#include "e2e/vrmake/json_value.cpp"
#include "e2e/vrmake/vrmake_support.cpp"
