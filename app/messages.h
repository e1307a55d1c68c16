// One-line messages from result codes.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// "NAME (code): meaning" for a known code, "error code N" otherwise.
std::string DescribeResult(std::int32_t code);

// Prints "vrexport: <context>: <description>" on standard error and returns
// the exit status for a failure.
int Fail(const std::string& context, std::int32_t code);
int FailMessage(const std::string& message);

}  // namespace app
