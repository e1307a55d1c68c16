// The helpers of the vrexport make tests (making movies, `vrexport info
// --json` parsed, reading and writing files), built into this test as well
// so that both folders read the report the same way.
#include "e2e/vrmake/json_value.cpp"
#include "e2e/vrmake/vrmake_support.cpp"
