/*
 * Turns 16-bit mono samples into AAC packets with libavcodec, directly or on a worker thread.
 * AacEncoder gathers samples into frames of the codec's size, sends a frame once it is full and
 * passes the packets to a sink; Finish sends the short rest and flushes. AacEncodeThread puts an
 * input queue and an output list around it, behind one lock and one condition variable. The order
 * of calls is Open, Add, Finish, then Take with waitForEnd; destroying the object earlier drops
 * blocks still queued.
 */
#include "export/aac_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kestro {

int AacEncoder::Open(int sampleRate) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        return AVERROR_ENCODER_NOT_FOUND;
    }
    m_context.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_context || !m_frame || !m_packet) {
        return AVERROR(ENOMEM);
    }
    AVCodecContext* c = m_context.get();
    // Planar float with one channel means a single plane, which SendFrame fills by one memcpy from
    // m_pending.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = kAacBitRate;
    c->time_base = AVRational{1, sampleRate};
    // MP4 keeps the decoder configuration in the sample description.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder: a fraction of the default's time for speech-grade mono sound.
    av_opt_set(c->priv_data, "aac_coder", "fast", 0);
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        return rc;
    }
    // The codec sets frame_size in avcodec_open2, so the frame can be described only after it.
    m_frame->format = c->sample_fmt;
    m_frame->nb_samples = c->frame_size;
    m_frame->sample_rate = sampleRate;
    rc = av_channel_layout_copy(&m_frame->ch_layout, &c->ch_layout);
    if (rc < 0) {
        return rc;
    }
    m_pending.reserve(static_cast<size_t>(c->frame_size));
    return 0;
}

int AacEncoder::Add(std::span<const int16_t> samples, const PacketSink& sink) {
    const size_t frameSize = static_cast<size_t>(m_context->frame_size);
    m_samplesAdded += static_cast<int64_t>(samples.size());
    while (!samples.empty()) {
        // With frames of 1024, a block of 1500 sends one and leaves 476 pending; from a next block
        // of 600, 548 fill the frame and 52 wait.
        const size_t take = std::min(frameSize - m_pending.size(), samples.size());
        for (size_t i = 0; i < take; ++i) {
            m_pending.push_back(static_cast<float>(samples[i]) * (1.0f / 32768.0f));
        }
        samples = samples.subspan(take);
        if (m_pending.size() == frameSize) {
            if (const int rc = SendFrame(static_cast<int>(frameSize), sink)) {
                return rc;
            }
        }
    }
    return 0;
}

int AacEncoder::SendFrame(int count, const PacketSink& sink) {
    AVFrame* frame = m_frame.get();
    // The first call fails here because the frame has no buffer yet, and the allocation below
    // follows. Later, a buffer the encoder still references is replaced instead of overwritten.
    int rc = av_frame_make_writable(frame);
    if (rc < 0 || !frame->data[0]) {
        av_frame_unref(frame);
        // av_frame_unref has reset these fields, and av_frame_get_buffer sizes the buffer from
        // them, so a full frame is described even when `count` is smaller.
        frame->format = m_context->sample_fmt;
        frame->nb_samples = m_context->frame_size;
        frame->sample_rate = m_context->sample_rate;
        if ((rc = av_channel_layout_copy(&frame->ch_layout, &m_context->ch_layout)) < 0 ||
            (rc = av_frame_get_buffer(frame, 0)) < 0) {
            return rc;
        }
    }
    frame->nb_samples = count;
    std::memcpy(frame->data[0], m_pending.data(), static_cast<size_t>(count) * sizeof(float));
    // Counted in samples, to match the time base of 1 / sampleRate.
    frame->pts = m_samplesSent;
    m_samplesSent += count;
    m_pending.clear();
    rc = avcodec_send_frame(m_context.get(), frame);
    if (rc < 0) {
        return rc;
    }
    return Drain(sink);
}

int AacEncoder::Drain(const PacketSink& sink) {
    for (;;) {
        const int rc = avcodec_receive_packet(m_context.get(), m_packet.get());
        // EAGAIN means the encoder wants more input, EOF that the flush is complete; both end the
        // loop without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        const int written = sink(m_packet.get());
        av_packet_unref(m_packet.get());
        if (written < 0) {
            return written;
        }
    }
}

int AacEncoder::Finish(const PacketSink& sink) {
    if (!m_context) {
        return 0;
    }
    // The rest goes first: after the null frame below, the encoder takes no more samples.
    if (!m_pending.empty()) {
        if (const int rc = SendFrame(static_cast<int>(m_pending.size()), sink)) {
            return rc;
        }
    }
    const int rc = avcodec_send_frame(m_context.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        return rc;
    }
    return Drain(sink);
}

AacEncodeThread::~AacEncodeThread() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }
    // The lock is released by now, since the worker needs it to see m_stopping. No thread exists
    // when Open failed or was not called.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

int AacEncodeThread::Open(int sampleRate) {
    if (const int rc = m_encoder.Open(sampleRate); rc < 0) {
        return rc;
    }
    m_thread = std::thread([this] { Work(); });
    return 0;
}

void AacEncodeThread::Add(std::span<const int16_t> samples) {
    if (samples.empty()) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_input.emplace_back(samples.begin(), samples.end());
    m_changed.notify_all();
}

void AacEncodeThread::Finish() {
    std::lock_guard lock(m_lock);
    m_finishing = true;
    m_changed.notify_all();
}

int AacEncodeThread::Take(std::vector<PacketPtr>& packets, bool waitForEnd) {
    std::unique_lock lock(m_lock);
    if (waitForEnd) {
        // Ends once Finish was called and the queue is worked off, or on an error; without either
        // it keeps waiting.
        m_changed.wait(lock, [&] { return m_finished || m_error != 0; });
    }
    for (PacketPtr& packet : m_output) {
        packets.push_back(std::move(packet));
    }
    m_output.clear();
    return m_error;
}

void AacEncodeThread::Work() {
    std::vector<PacketPtr> made;
    const AacEncoder::PacketSink keep = [&](AVPacket* packet) {
        PacketPtr copy(av_packet_alloc());
        if (!copy) {
            return AVERROR(ENOMEM);
        }
        // Takes over the data without copying it; the unref in Drain then finds an empty packet.
        av_packet_move_ref(copy.get(), packet);
        made.push_back(std::move(copy));
        return 0;
    };
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_input.empty() || m_finishing; });
        if (m_stopping) {
            return;
        }
        // The queue runs dry only after Finish: then the encoder is drained.
        const bool last = m_input.empty();
        std::vector<int16_t> samples;
        if (!last) {
            samples = std::move(m_input.front());
            m_input.pop_front();
        }
        // Encoding runs unlocked so that Add and Take need not wait for it; packets collect in
        // `made` meanwhile.
        lock.unlock();
        const int rc = last ? m_encoder.Finish(keep) : m_encoder.Add(samples, keep);
        lock.lock();
        for (PacketPtr& packet : made) {
            m_output.push_back(std::move(packet));
        }
        made.clear();
        if (rc < 0 || last) {
            m_error = rc < 0 ? rc : 0;
            // Set under the same lock as the packets above, so a waiting Take gets them all, even
            // after an error.
            m_finished = true;
            m_changed.notify_all();
            return;
        }
    }
}

}  // namespace kestro
