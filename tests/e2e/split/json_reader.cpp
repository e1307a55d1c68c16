// The JSON reader of the vrexport make tests, for `vrexport info --json`.
#include "e2e/vrmake/json_value.cpp"  // NOLINT(bugprone-suspicious-include)
