/*
 * Turns a path into a FileSpec and accepts a file that does not exist yet, as export outputs need.
 */
#include "file_args.h"

#include <lumora/result_codes.h>

#include "platform_ops.h"

namespace app {

std::int32_t FileSpecForPath(const std::string& path, lumora::FileSpec* spec) {
  const lumora::OSErr err = host::MakeFileSpecFromPath(path.c_str(), spec);
  return err == lumora::kFileNotFoundErr ? lumora::kNoErr : err;
}

}  // namespace app
