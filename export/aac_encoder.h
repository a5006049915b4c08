// The recording's sound (16-bit little-endian mono PCM) as AAC, with libavcodec's own
// encoder. Packets carry time stamps in samples from the first sample added.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "media/ffmpeg_handles.h"

namespace kestro {

// Bit rate of the mono AAC track.
inline constexpr int kAacBitRate = 96000;

class AacEncoder {
  public:
    // Receives each encoded packet (time base 1 / sample rate). Returns 0 or an AVERROR,
    // which stops the encoder.
    using PacketSink = std::function<int(AVPacket* packet)>;

    // 0, or an AVERROR (AVERROR_ENCODER_NOT_FOUND without the encoder).
    int Open(int sampleRate);
    const AVCodecContext* context() const { return m_context.get(); }

    // Encodes `samples` (in order, appended to what came before). 0 or AVERROR.
    int Add(std::span<const int16_t> samples, const PacketSink& sink);
    // Encodes what is left (a short last frame) and drains the encoder. 0 or AVERROR.
    int Finish(const PacketSink& sink);

    int64_t samplesAdded() const { return m_samplesAdded; }

  private:
    int SendFrame(int count, const PacketSink& sink);
    int Drain(const PacketSink& sink);

    CodecContextPtr m_context;
    FramePtr m_frame;
    PacketPtr m_packet;
    std::vector<float> m_pending;  // samples waiting for a whole frame
    int64_t m_samplesAdded = 0;
    int64_t m_samplesSent = 0;
};

// An AacEncoder on a thread of its own, so that encoding the sound overlaps the work of the
// thread that feeds it. Add and Take are called by one owner thread.
class AacEncodeThread {
  public:
    AacEncodeThread() = default;
    ~AacEncodeThread();  // stops the thread (unfinished sound is dropped)
    AacEncodeThread(const AacEncodeThread&) = delete;
    AacEncodeThread& operator=(const AacEncodeThread&) = delete;

    // Opens the encoder and starts the thread. 0 or AVERROR.
    int Open(int sampleRate);
    const AVCodecContext* context() const { return m_encoder.context(); }

    // Queues samples to encode, in order.
    void Add(std::span<const int16_t> samples);
    // Queues the end: the rest is encoded and the encoder drained.
    void Finish();
    // Moves the packets encoded so far into `packets` (time base 1 / sample rate). With
    // `waitForEnd` it first waits until everything queued up to Finish is encoded. 0, or the
    // encoder's AVERROR (after which nothing more is encoded).
    int Take(std::vector<PacketPtr>& packets, bool waitForEnd);

  private:
    void Work();

    AacEncoder m_encoder;  // the thread's after Open
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<int16_t>> m_input;  // guarded by m_lock
    std::vector<PacketPtr> m_output;           // guarded by m_lock
    bool m_finishing = false;                  // guarded by m_lock: Finish was queued
    bool m_finished = false;                   // guarded by m_lock: the encoder is drained
    bool m_stopping = false;                   // guarded by m_lock: the owner goes
    int m_error = 0;                           // guarded by m_lock
    std::thread m_thread;
};

}  // namespace kestro
