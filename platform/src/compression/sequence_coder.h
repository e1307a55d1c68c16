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
// once. Its bytes are given back at once from what was kept, and an encoder
// is only brought up to it when a new frame follows: one that stands there
// already (the encoder of an earlier sequence that ended there, or one built
// there on a worker thread while the caller coded on), else one given the
// frames of the sequence again.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codecs/encoder.h"
#include "codecs/pixels.h"
#include "compression/encoder_pool.h"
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
  const codecs::DescriptionInfo& Description() const { return description_; }

  // Codes the next frame of the sequence.
  OSErr Code(const codecs::Picture& frame, std::vector<std::uint8_t>* out, bool* key);

  // Frames given to an encoder on the caller's thread since the settings
  // last changed, frames answered from what was kept, and frames coded again
  // on worker threads (for tests and benchmarks).
  long EncodedFrames() const { return encoded_; }
  long RepeatedFrames() const { return repeated_; }
  long BuiltFrames() const { return pool_ ? pool_->BuiltFrames() : 0; }

  // Whether encoders are built ahead on worker threads (on by default when
  // the machine has more than one processor); the frames come out the same
  // either way. Takes effect at the next change of settings.
  static void SetBuildingAhead(bool on);

 private:
  struct CodedFrame {
    std::optional<double> quantizer;  // none: the encoder chose
    bool key = false;
    std::vector<std::uint8_t> bytes;  // empty when not kept
    bool kept = false;
  };
  // A frame of the current sequence: its pixels in the codec's form (null
  // when they could not be kept) and its quantizer, and the place it ends.
  struct Step {
    std::shared_ptr<const codecs::OwnedPicture> pixels;
    std::optional<double> quantizer;
    std::uint64_t place = 0;
  };

  OSErr Encode(const codecs::Picture& frame, const std::optional<double>& quantizer,
               std::vector<std::uint8_t>* out, bool* key);
  // Makes encoder_ stand after the first n frames of the sequence.
  OSErr BringTo(std::size_t n);
  OSErr Replay(std::size_t from, std::size_t to);
  // Has encoders built at the place after the first n frames until
  // `copies` stand there.
  void BuildCopies(std::size_t n, std::size_t copies);
  void NoteNewPlace(std::size_t n);
  bool OftenGoneOnFrom(std::size_t depth) const;
  void ParkEncoder();
  OSErr FreshEncoder(std::unique_ptr<codecs::Encoder>* out);
  void Forget();
  // The frame in the codec's own form, converted once while it is among the
  // last few frames seen; null when the codec takes no such form.
  std::shared_ptr<const codecs::OwnedPicture> Prepared(std::uint64_t pixels,
                                                       const codecs::Picture& frame);

  std::unique_ptr<codecs::Encoder> encoder_;
  std::unique_ptr<codecs::Encoder> preparer_;  // converts frames while encoder_ is parked
  // Where encoder_ stands: after the first encoderAt_ frames of the sequence,
  // when onPath_ (else nowhere the sequence knows; it is restarted first).
  bool onPath_ = false;
  std::size_t encoderAt_ = 0;
  codecs::EncoderSettings settings_;
  codecs::EncoderSettings opened_;       // what the encoders are opened with
  codecs::DescriptionInfo description_;  // what they describe their frames with
  int width_ = 0, height_ = 0;
  bool inSequence_ = false;
  std::uint64_t place_ = 0;    // the frames coded since the sequence began
  std::uint64_t lastKey_ = 0;  // the key of the last new frame after a key
  std::vector<Step> path_;     // those frames
  std::unordered_map<std::uint64_t, CodedFrame> coded_;
  std::size_t keptBytes_ = 0;
  // The last frames seen, newest first, by the fingerprint of their pixels.
  std::list<std::pair<std::uint64_t, std::shared_ptr<const codecs::OwnedPicture>>> prepared_;
  std::size_t preparedBytes_ = 0;
  std::unique_ptr<SequenceRateControl> rate_;
  std::unique_ptr<EncoderPool> pool_;
  // Places made and places gone on from, by depth (frames since the key).
  std::vector<long> created_, continued_;
  std::unordered_set<std::uint64_t> continuedPlaces_;
  long encoded_ = 0, repeated_ = 0;
};

}  // namespace lumora::platform::compression
