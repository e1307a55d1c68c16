/*
 * Words result codes for people and prints failures on standard error, returning the exit status
 * to pass on.
 */
#include "messages.h"

#include <cstdio>

#include <lumora/result_codes.h>

namespace app {

std::string DescribeResult(std::int32_t code) {
  // A known code reads "meaning (NAME, code)".
  if (const lumora::ResultInfo* info = lumora::FindResultInfo(code))
    return std::string(info->meaning) + " (" + info->name + ", " + std::to_string(code) + ")";
  return "error code " + std::to_string(code);
}

int Fail(const std::string& context, std::int32_t code) {
  std::fprintf(stderr, "vrexport: %s: %s\n", context.c_str(), DescribeResult(code).c_str());
  return 1;
}

// Returns 2, as main does for usage errors; Fail returns 1.
int FailMessage(const std::string& message) {
  std::fprintf(stderr, "vrexport: %s\n", message.c_str());
  return 2;
}

}  // namespace app
