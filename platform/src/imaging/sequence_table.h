// The live sequences of one kind (decompression, compression, transcoding),
// named by words that are never reused, so a stale or foreign word is refused.
#pragma once

#include <lumora/types.h>

#include <memory>
#include <unordered_map>

namespace lumora::platform::imaging {

// A fresh sequence word, distinct across every kind.
Word NextSequenceWord();

template <class T>
class SequenceTable {
 public:
  Word Add(std::unique_ptr<T> sequence) {
    const Word w = NextSequenceWord();
    sequences_[w] = std::move(sequence);
    return w;
  }
  T* Find(Word w) const {
    auto it = sequences_.find(w);
    return it == sequences_.end() ? nullptr : it->second.get();
  }
  bool Remove(Word w) { return sequences_.erase(w) != 0; }

 private:
  std::unordered_map<Word, std::unique_ptr<T>> sequences_;
};

}  // namespace lumora::platform::imaging
