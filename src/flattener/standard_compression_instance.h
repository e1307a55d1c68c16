// An open instance of the host's standard image compression component
// ('scdi', 'imag'), closed at the end of the scope, with the requests the
// Flattener's settings and its dialog make of it.
#pragma once

#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/words.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "flattener/flattener_globals.h"
#include "host/binding.h"
#include "host/host_ops.h"

namespace vrx::flattener {

// The constructor opens the component, and each request method packs its arguments as words and
// hands them to Call, which builds one request record and sends it to the held instance. The open
// can fail and leave a null instance, so test the object with operator bool before the first
// request; the request methods make no such test themselves.
class StandardCompressionInstance {
 public:
  StandardCompressionInstance()
      : instance_(host::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                               lumora::kStandardCompressionSubType)) {}
  ~StandardCompressionInstance() {
    if (instance_) host::CloseComponentInstance(instance_);
  }
  // Two objects holding the same instance would each close it, so copying is ruled out.
  StandardCompressionInstance(const StandardCompressionInstance&) = delete;
  StandardCompressionInstance& operator=(const StandardCompressionInstance&) = delete;

  explicit operator bool() const { return instance_ != nullptr; }

  lumora::ComponentResult SetSpatial(const SpatialCompressionSettings& settings) {
    return Call(lumora::kSetCompressionInfoSelect,
                {lumora::ToWord(lumora::kSpatialSettingsInfo), lumora::ToWord(&settings)});
  }
  lumora::ComponentResult GetSpatial(SpatialCompressionSettings* settings) {
    return Call(lumora::kGetCompressionInfoSelect,
                {lumora::ToWord(lumora::kSpatialSettingsInfo), lumora::ToWord(settings)});
  }
  lumora::ComponentResult GetSettingsContainer(lumora::AtomContainer* container) {
    return Call(lumora::kGetCompressionSettingsContainerSelect, {lumora::ToWord(container)});
  }
  lumora::ComponentResult SetSettingsFromContainer(lumora::AtomContainer container) {
    return Call(lumora::kSetCompressionSettingsFromContainerSelect, {lumora::ToWord(container)});
  }
  lumora::ComponentResult RequestImageSettings() {
    return Call(lumora::kRequestImageSettingsSelect, {});
  }
  lumora::ComponentResult GetSettingsText(lumora::Handle* text) {
    return Call(lumora::kGetCompressionSettingsTextSelect, {lumora::ToWord(text)});
  }

 private:
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params) {
    // The record has room for two parameter words, the largest number passed in this class. A
    // request with three needs a larger record here, since the copy loop does not check the bound.
    lumora::ComponentRequest<2> request{};
    request.head.what = selector;
    // The size counts the bytes of the words in use, not the room in the record: with 8-byte words
    // GetSpatial gives 16 and RequestImageSettings gives 0.
    request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
    std::size_t i = 0;
    for (lumora::Word w : params) request.params[i++] = w;
    return host::CallComponentSlot(&request.head, instance_);
  }

  lumora::ComponentInstance instance_;
};

}  // namespace vrx::flattener
