// Owning handles for FFmpeg objects.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace kestro {

// The C call wants the address of the pointer so it can null it; here that nulls only the
// parameter copy, as the unique_ptr has already let go of its own.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Freeing a frame also drops its references to the data buffers, so pictures shared with another
// frame stay alive.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Gives up one reference only; the memory goes when the last holder lets go.
struct BufferRefDeleter {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
// Memory from av_malloc must go back through av_free, never delete[], hence a deleter even for
// plain bytes.
struct AvFreeDeleter {
    void operator()(void* p) const { av_free(p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferRefDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
// Memory from av_malloc (aligned for FFmpeg's vector code).
using AvBytesPtr = std::unique_ptr<uint8_t[], AvFreeDeleter>;

}  // namespace kestro
