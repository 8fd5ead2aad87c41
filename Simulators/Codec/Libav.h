// Owners for the objects of libavcodec. Whatever makes one throws std::bad_alloc when it cannot.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <new>

namespace Simulation::Codec {

struct LibavDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

template <class T>
using Owned = std::unique_ptr<T, LibavDeleter>;

template <class T>
Owned<T> Own(T* object)
{
    if (!object)
        throw std::bad_alloc();
    return Owned<T>(object);
}

/// A context, not yet open, that does all its work on the calling thread.
inline Owned<AVCodecContext> NewCodecContext(const AVCodec* codec)
{
    // A driver has nothing to say about a damaged stream. Some messages name no context, so the level is global.
    [[maybe_unused]] static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);

    Owned<AVCodecContext> context = Own(avcodec_alloc_context3(codec));
    context->thread_count = 1;
    return context;
}

} // namespace Simulation::Codec
