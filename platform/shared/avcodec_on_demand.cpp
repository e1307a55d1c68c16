// libavcodec, loaded the first time a codec is looked for instead of when
// the platform is loaded: the library brings some hundred others with it
// (every codec's own), whose loading takes longer than most commands that
// never code an image. Only the shared platform library has these
// forwarders; its link then needs no libavcodec (the static library and its
// tests use libavcodec directly).
//
// When the library cannot be loaded, codecs are simply not found (the
// platform answers "no codec" for them); the other functions are reached
// only through a codec found.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace {

#define LUMORA_STRING(x) #x
#define LUMORA_EXPAND(x) LUMORA_STRING(x)

void* Library() {
  static void* const handle = [] {
    void* h =
        dlopen("libavcodec.so." LUMORA_EXPAND(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!h) std::fprintf(stderr, "Lumora: no image codecs: %s\n", dlerror());
    return h;
  }();
  return handle;
}

// The library's own function of this name, or null.
template <class Function>
Function Real(const char* name) {
  void* library = Library();
  return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

}  // namespace

// Each forwarder finds its function once; `fallback` is what it answers
// without the library.
#define LUMORA_FORWARD(result, name, parameters, arguments, fallback) \
  extern "C" result name parameters {                                 \
    static const auto real = Real<result(*) parameters>(#name);       \
    if (!real) return fallback;                                       \
    return real arguments;                                            \
  }
#define LUMORA_FORWARD_VOID(name, parameters, arguments)      \
  extern "C" void name parameters {                           \
    static const auto real = Real<void(*) parameters>(#name); \
    if (real) real arguments;                                 \
  }

LUMORA_FORWARD(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)
LUMORA_FORWARD(const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id), nullptr)
LUMORA_FORWARD(const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name), nullptr)
LUMORA_FORWARD(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)
LUMORA_FORWARD_VOID(avcodec_free_context, (AVCodecContext * *context), (context))
LUMORA_FORWARD(int, avcodec_open2,
               (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),
               (context, codec, options), AVERROR(ENOSYS))
LUMORA_FORWARD_VOID(avcodec_flush_buffers, (AVCodecContext * context), (context))
LUMORA_FORWARD(int, avcodec_send_packet, (AVCodecContext * context, const AVPacket* packet),
               (context, packet), AVERROR(ENOSYS))
LUMORA_FORWARD(int, avcodec_receive_frame, (AVCodecContext * context, AVFrame* frame),
               (context, frame), AVERROR(ENOSYS))
LUMORA_FORWARD(int, avcodec_send_frame, (AVCodecContext * context, const AVFrame* frame),
               (context, frame), AVERROR(ENOSYS))
LUMORA_FORWARD(int, avcodec_receive_packet, (AVCodecContext * context, AVPacket* packet),
               (context, packet), AVERROR(ENOSYS))
LUMORA_FORWARD(AVPacket*, av_packet_alloc, (void), (), nullptr)
LUMORA_FORWARD_VOID(av_packet_free, (AVPacket * *packet), (packet))
LUMORA_FORWARD_VOID(av_packet_unref, (AVPacket * packet), (packet))
LUMORA_FORWARD(uint8_t*, av_packet_new_side_data,
               (AVPacket * packet, enum AVPacketSideDataType type, size_t size),
               (packet, type, size), nullptr)
