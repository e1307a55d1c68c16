// The compression sequences of one standard compression instance, coded
// through one encoder kept from sequence to sequence (a new sequence restarts
// it, which is far cheaper than opening another).
//
// Callers that code views against their neighbours restart a sequence at a
// key and code again frames they coded before on an earlier sequence (the
// Object Compressor walks every chain from its key). A frame that comes in
// the same place of a sequence as before, after the same key and the same
// frames, is therefore the same frame: it is coded at the quantizer it had
// then, so it comes out byte for byte the same, and the data rate counts it
// once. Its bytes are given back at once from what was kept, and the encoder
// is only brought up to it when a new frame follows.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "codecs/encoder.h"
#include "codecs/pixels.h"
#include "compression/sequence_rate_control.h"

namespace lumora::platform::compression {

class SequenceCoder {
 public:
  // A sequence of frames of this size: the next frame is a key frame.
  // Errors of opening the encoder.
  OSErr Begin(const codecs::EncoderSettings& settings, int width, int height);
  // Ends the sequence; the encoder and what was coded stay for the next one.
  void End();
  bool InSequence() const { return inSequence_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const codecs::DescriptionInfo& Description() const { return encoder_->Description(); }

  // Codes the next frame of the sequence.
  OSErr Code(const codecs::Picture& frame, std::vector<std::uint8_t>* out, bool* key);

  // Frames given to the encoder since the settings last changed, and frames
  // answered from what was kept (for tests and benchmarks).
  long EncodedFrames() const { return encoded_; }
  long RepeatedFrames() const { return repeated_; }

 private:
  struct CodedFrame {
    std::optional<double> quantizer;  // none: the encoder chose
    bool key = false;
    std::vector<std::uint8_t> bytes;  // empty when not kept
    bool kept = false;
  };
  struct Pending {
    std::shared_ptr<const codecs::OwnedPicture> pixels;
    std::optional<double> quantizer;
  };

  OSErr Encode(const codecs::Picture& frame, const std::optional<double>& quantizer,
               std::vector<std::uint8_t>* out, bool* key);
  OSErr CatchUp();
  void Forget();
  // The frame in the codec's own form, converted once while it is among the
  // last few frames seen; null when the codec takes no such form.
  std::shared_ptr<const codecs::OwnedPicture> Prepared(std::uint64_t pixels,
                                                       const codecs::Picture& frame);

  std::unique_ptr<codecs::Encoder> encoder_;
  codecs::EncoderSettings settings_;
  int width_ = 0, height_ = 0;
  bool inSequence_ = false;
  bool restartPending_ = false;
  std::uint64_t place_ = 0;  // the frames coded since the sequence began
  std::unordered_map<std::uint64_t, CodedFrame> coded_;
  std::size_t keptBytes_ = 0;
  std::vector<Pending> pending_;  // repeated frames the encoder has not seen yet
  // The last frames seen, newest first, by the fingerprint of their pixels.
  std::list<std::pair<std::uint64_t, std::shared_ptr<const codecs::OwnedPicture>>> prepared_;
  std::size_t preparedBytes_ = 0;
  std::unique_ptr<SequenceRateControl> rate_;
  long encoded_ = 0, repeated_ = 0;
};

}  // namespace lumora::platform::compression
