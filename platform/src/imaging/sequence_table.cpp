#include "imaging/sequence_table.h"

#include <atomic>

namespace lumora::platform::imaging {

Word NextSequenceWord() {
  // Odd values far from small integers, so a count or an index is never taken for one.
  static std::atomic<Word> next{0x5E000001};
  return next.fetch_add(2);
}

}  // namespace lumora::platform::imaging
