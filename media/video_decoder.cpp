/*
 * Turns stored H.264 or H.265 samples into pane-sized YUV pictures, in software or on a hardware
 * device. A sample runs through the channel's parser, the packets that yields go to its decoder,
 * and the resulting pictures are either scaled and presented at once or queued by frame number.
 * The queued path decodes channels on a worker pool while the calling thread asks for the next
 * complete frame, takes it, scales it and presents it, in that order. m_keptLock guards the queues
 * the two sides share, and m_underWay records that workers may be using the parsers and decoders,
 * so calls that touch those join first. A change of seek serial makes a channel drop its old
 * contents and wait for a key packet.
 */
#include "media/video_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

namespace kestro {

VideoDecoder::VideoDecoder(EngineState& state, PictureSink& sink) : m_state(state), m_sink(sink) {}

VideoDecoder::~VideoDecoder() {
    ReleaseVideoDecoders();
}

AVPixelFormat VideoDecoder::HardwarePixelFormat(AVHWDeviceType type) {
    switch (type) {
        case AV_HWDEVICE_TYPE_VDPAU:
            return AV_PIX_FMT_VDPAU;
        case AV_HWDEVICE_TYPE_CUDA:
            return AV_PIX_FMT_CUDA;
        case AV_HWDEVICE_TYPE_VAAPI:
            return AV_PIX_FMT_VAAPI;
        case AV_HWDEVICE_TYPE_DXVA2:
            return AV_PIX_FMT_DXVA2_VLD;
        case AV_HWDEVICE_TYPE_VIDEOTOOLBOX:
            return AV_PIX_FMT_VIDEOTOOLBOX;
        case AV_HWDEVICE_TYPE_D3D11VA:
            return AV_PIX_FMT_D3D11;
        // An unknown device name ends here too, as its lookup gives AV_HWDEVICE_TYPE_NONE;
        // PrepareVideoDecoders then sets up no channel.
        default:
            return AV_PIX_FMT_NONE;
    }
}

AVPixelFormat VideoDecoder::SelectHardwareFormat(AVCodecContext* context,
                                                 const AVPixelFormat* offered) {
    // PrepareChannel stores the VideoDecoder in opaque. Without it `wanted` is AV_PIX_FMT_NONE,
    // which no entry can match because the loop stops at that terminator.
    const auto* self = context ? static_cast<const VideoDecoder*>(context->opaque) : nullptr;
    const AVPixelFormat wanted = self ? self->m_hwPixelFormat : AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = offered; p && *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == wanted) {
            return wanted;
        }
    }
    return AV_PIX_FMT_NONE;
}

// At exponent 1 the period is 4, so indices 0 and 1 are drawn and 2 and 3 skipped; at exponent 2
// the period is 8 and two of eight are drawn. Exponent 0 and below skip nothing.
bool VideoDecoder::HardwareSkipsSample(int videoReadIndex, int speedExponent) {
    if (speedExponent <= 0) {
        return false;
    }
    const unsigned period = 1u << (speedExponent + 1);
    return static_cast<unsigned>(videoReadIndex) % period > 1;
}

void VideoDecoder::PrepareVideoDecoders(AVCodecID videoCodecId) {
    ReleaseVideoDecoders();
    m_codecId = videoCodecId;
    m_skipNonReference = false;
    m_skipApplied = false;
    m_nonReferenceSkipped = 0;
    // The mode is read once here and then used for every channel, so changing it in the state has
    // no effect until the next call.
    m_softwareDecode = m_state.m_softwareDecode.load();
    m_hwDeviceType = AV_HWDEVICE_TYPE_NONE;
    m_hwPixelFormat = AV_PIX_FMT_NONE;
    if (!m_softwareDecode) {
        m_hwDeviceType = av_hwdevice_find_type_by_name(kHardwareDeviceName);
        m_hwPixelFormat = HardwarePixelFormat(m_hwDeviceType);
        if (m_hwPixelFormat == AV_PIX_FMT_NONE) {
            return;
        }
    }
    for (int channel = 0; channel < kChannelCount; ++channel) {
        ChannelDecoder& ch = m_channels[channel];
        // A 3840x2160 channel has 8294400 pixels, above the limit of 2088960, so with a default of
        // 1 it gets 5 threads. A 1920x1088 channel is exactly at the limit and keeps the default,
        // as does one of unknown size (0).
        ch.threads = m_channelPixels[channel] > kLargePicturePixels
                         ? std::max(m_decoderThreads, kLargePictureDecoderThreads)
                         : m_decoderThreads;
        if (!PrepareChannel(ch, videoCodecId)) {
            ch = ChannelDecoder{};  // this channel and the following ones stay without decoders
            break;
        }
    }
}

// Builds the channel step by step and returns false at the first failure; the caller then clears
// whatever was already made.
bool VideoDecoder::PrepareChannel(ChannelDecoder& ch, AVCodecID videoCodecId) {
    ch.packet.reset(av_packet_alloc());
    if (!ch.packet) {
        return false;
    }
    const bool hevc = videoCodecId == AV_CODEC_ID_HEVC;
    ch.decoder = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    m_codecLabel.store(hevc ? "H265" : "H264");
    if (!ch.decoder) {
        return false;
    }
    ch.parser.reset(av_parser_init(ch.decoder->id));
    if (!ch.parser) {
        return false;
    }
    ch.context.reset(avcodec_alloc_context3(ch.decoder));
    if (!ch.context) {
        return false;
    }
    if (m_softwareDecode) {
        ch.context->thread_count = ch.threads;
        // A decoder with n frame threads takes in n - 1 packets before its first picture: 4 with 5
        // threads, none with 1.
        ch.unpacedPackets = ch.threads - 1;
    } else {
        // opaque, get_format and the device must be set before avcodec_open2, since the decoder
        // may choose its pixel format from then on.
        ch.context->opaque = this;
        ch.context->get_format = &VideoDecoder::SelectHardwareFormat;
        AVBufferRef* device = nullptr;
        if (av_hwdevice_ctx_create(&device, m_hwDeviceType, nullptr, nullptr, 0) < 0) {
            return false;
        }
        ch.device.reset(device);
        // The context gets a reference of its own, which it releases itself; ch.device keeps the
        // one created above.
        ch.context->hw_device_ctx = av_buffer_ref(device);
        if (!ch.context->hw_device_ctx) {
            return false;
        }
    }
    if (avcodec_open2(ch.context.get(), ch.decoder, nullptr) < 0) {
        return false;
    }
    // The frame is made last because hasDecoder tests for it: a channel that has a frame also has
    // its packet, parser and opened context.
    ch.frame.reset(av_frame_alloc());
    return ch.frame != nullptr;
}

void VideoDecoder::ReleaseVideoDecoders() {
    // The workers use the parsers and contexts, so they must be finished and gone before any
    // channel is taken apart.
    JoinFrameSet();
    m_workers.reset();  // joins them
    for (ChannelDecoder& ch : m_channels) {
        ch.parser.reset();
        ch.context.reset();
        ch.frame.reset();
        ch.packet.reset();
        ch.device.reset();
        ch = ChannelDecoder{};
    }
}

// Pictures shown at once need no frame number, so the parser gets AV_NOPTS_VALUE. The read index
// is stored for ReceiveAndShow, which decides by it what hardware mode skips.
void VideoDecoder::DecodeSample(int channel, const uint8_t* sample, size_t size, uint32_t serial,
                                int32_t readIndex) {
    m_sampleReadIndex = readIndex;
    DecodeChannelSample(channel, sample, size, serial, AV_NOPTS_VALUE, Output::Show);
}

void VideoDecoder::DecodeChannelSample(int channel, const uint8_t* sample, size_t size,
                                       uint32_t serial, int64_t frame, Output output) {
    // An empty input would tell the parser that the stream has ended.
    if (channel < 0 || channel >= kChannelCount || !hasDecoder(channel) || !sample || size == 0) {
        return;
    }
    ChannelDecoder& ch = m_channels[channel];
    if (serial != ch.serial) {
        // The first sample after a jump: what the channel still holds is from before it.
        ResetChannel(ch);
        // ResetChannel clears the whole channel when it cannot make a new parser, so the decoder
        // has to be checked again.
        if (!hasDecoder(channel)) {
            return;
        }
        ch.serial = serial;
    }
    // The parser reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past its input: it gets a
    // copy with zeroed padding, so callers need not pad their buffers.
    if (ch.sampleCopy.size() < size + AV_INPUT_BUFFER_PADDING_SIZE) {
        // The buffer grows but does not shrink, so later samples of the same size or smaller need
        // no allocation.
        ch.sampleCopy.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    std::memcpy(ch.sampleCopy.data(), sample, size);
    std::memset(ch.sampleCopy.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    const uint8_t* data = ch.sampleCopy.data();
    size_t left = size;
    // One sample may hold several packets, or none that is complete yet, so the parser is called
    // until the input is used up. Its length argument is an int, hence chunks of at most INT_MAX
    // bytes.
    do {
        const int chunk = static_cast<int>(std::min<size_t>(left, INT_MAX));
        uint8_t* out = nullptr;
        int outSize = 0;
        // The frame number goes in as pts and dts. The parser often completes a packet only when
        // the next one begins, and hands back the timestamp that belongs to the packet, not that
        // of the sample just fed.
        const int used = av_parser_parse2(ch.parser.get(), ch.context.get(), &out, &outSize, data,
                                          chunk, frame, frame, 0);
        if (used < 0) {
            return;
        }
        data += used;
        left -= static_cast<size_t>(used);
        // A packet may come out without any input being used, so only a call that does neither
        // ends the loop.
        if (outSize > 0) {
            const bool sent = DecodeParsedPacket(channel, out, outSize, output);
            if (output == Output::Show) {
                bool pace = true;
                // With 5 frame threads the first 4 packets go in unpaced and the fifth is paced. A
                // packet that was withheld, for a hidden pane say, is still paced, so playback
                // keeps its time.
                if (sent && ch.unpacedPackets > 0) {
                    --ch.unpacedPackets;  // still filling the decoder: no picture to time yet
                    pace = false;
                }
                if (pace && m_packetDecoded) {
                    m_packetDecoded(channel);
                }
            }
        } else if (used == 0) {
            return;  // the parser made no progress
        }
    } while (left > 0 && m_state.m_playbackRunning.load());
}

// The packet borrows the parser's output without owning it; `data` has to stay valid just until
// SendPacket returns.
bool VideoDecoder::DecodeParsedPacket(int channel, uint8_t* data, int size, Output output) {
    ChannelDecoder& ch = m_channels[channel];
    AVPacket* packet = ch.packet.get();
    packet->data = data;
    packet->size = size;
    packet->pts = ch.parser->pts;
    packet->dts = ch.parser->dts;
    // The parser reports -1 when it does not know, so anything but 1 leaves the packet unmarked,
    // and a channel waiting for a key packet passes over it.
    if (ch.parser->key_frame == 1) {
        packet->flags |= AV_PKT_FLAG_KEY;
    }
    const int64_t sentBefore = ch.packetsSent;
    SendPacket(channel, packet, output);  // a failed packet costs its picture only
    // Besides dropping references this resets the fields, so the key flag does not carry over to
    // the next packet.
    av_packet_unref(packet);
    // SendPacket also returns 0 for a packet it withheld; the counter tells whether the decoder
    // really took it.
    return ch.packetsSent > sentBefore;
}

// Queued pictures go back to the spare list, the decoder is flushed and the parser replaced. The
// channel's worker or the decoding thread may call this, but not both at once, as only the queues
// are locked. shownFrame stays, since the pane still shows that picture.
void VideoDecoder::ResetChannel(ChannelDecoder& ch) {
    if (!ch.frame) {
        return;
    }
    {
        std::lock_guard lock(m_keptLock);
        while (!ch.pending.empty()) {
            av_frame_unref(ch.pending.front().get());
            ch.spare.push_back(std::move(ch.pending.front()));
            ch.pending.pop_front();
        }
    }
    avcodec_flush_buffers(ch.context.get());
    ch.parser.reset(av_parser_init(ch.decoder->id));
    if (!ch.parser) {
        // Without a parser the channel cannot go on: clearing it makes hasDecoder false, and later
        // samples are ignored until the next PrepareVideoDecoders.
        ch = ChannelDecoder{};
        return;
    }
    ch.waitForKey = true;
}

// A selection of -1 leaves every pane eligible; otherwise only the selected one is. The pane must
// also have a non-empty rectangle and a texture size. Nothing is cached, so a change takes effect
// with the next packet or picture.
bool VideoDecoder::PaneTakesPictures(int pane, PictureSize& size) const {
    const int selected = m_state.m_selectedChannel.load();
    if (selected != -1 && selected != pane) {
        return false;
    }
    if (m_state.paneRect(pane).empty()) {
        return false;
    }
    size = m_sink.PaneTextureSize(pane);
    return !size.empty();
}

int VideoDecoder::DecodeAndShow(int channel, AVPacket* packet) {
    return SendPacket(channel, packet, Output::Show);
}

// The common gate for both output modes. It returns 0 both for a packet taken and for one
// withheld, so callers that need the difference compare packetsSent.
int VideoDecoder::SendPacket(int channel, AVPacket* packet, Output output) {
    if (channel < 0 || channel >= kChannelCount || !hasDecoder(channel)) {
        return AVERROR(EINVAL);
    }
    ChannelDecoder& ch = m_channels[channel];
    const int pane = kChannelPane[channel];
    PictureSize size;
    if (!PaneTakesPictures(pane, size)) {
        // Later packets may refer to the one withheld here, so decoding can resume only at a key
        // packet once the pane is back.
        ch.waitForKey = true;
        return 0;
    }
    if (ch.waitForKey) {
        if (!(packet->flags & AV_PKT_FLAG_KEY)) {
            return 0;
        }
        // Pictures still held from before the pane was hidden are stale.
        avcodec_flush_buffers(ch.context.get());
        ch.waitForKey = false;
        // The flushed decoder has to fill up again, so its first threads - 1 packets are unpaced
        // once more.
        ch.unpacedPackets = m_softwareDecode ? ch.threads - 1 : 0;
    }
    // Limited to channel 0 and kept pictures, so that one recording frame counts once and one
    // worker does the counting. m_skipApplied is tested rather than the requested setting, because
    // it matches what the decoder does now.
    if (output == Output::Keep && channel == 0 && m_skipApplied &&
        IsNonReferencePicture({packet->data, static_cast<size_t>(packet->size)}, m_codecId)) {
        ++m_nonReferenceSkipped;  // the decoder takes it in and skips it
    }
    const int rc = avcodec_send_packet(ch.context.get(), packet);
    if (rc < 0) {
        return rc;
    }
    ++ch.packetsSent;
    // Both receivers empty the decoder before returning, so the next avcodec_send_packet does not
    // find its output full.
    return output == Output::Show ? ReceiveAndShow(channel, pane, false) : ReceiveAndKeep(channel);
}

// The lock is held just for the queue operations and not while decoding, so the presenting thread
// can take pictures meanwhile. Emptied frames from the spare list are reused before new ones are
// allocated.
int VideoDecoder::ReceiveAndKeep(int channel) {
    ChannelDecoder& ch = m_channels[channel];
    for (;;) {
        FramePtr frame;
        {
            std::lock_guard lock(m_keptLock);
            if (!ch.spare.empty()) {
                frame = std::move(ch.spare.back());
                ch.spare.pop_back();
            }
        }
        if (!frame) {
            frame.reset(av_frame_alloc());
            if (!frame) {
                return AVERROR(ENOMEM);
            }
        }
        const int rc = avcodec_receive_frame(ch.context.get(), frame.get());
        if (rc < 0) {
            {
                std::lock_guard lock(m_keptLock);
                // No picture came out, so the frame is still empty and can be reused.
                ch.spare.push_back(std::move(frame));
            }
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return 0;
            }
            std::fputs("Error during decoding\n", stdout);
            return rc;
        }
        if (frame->pts == AV_NOPTS_VALUE) {
            frame->pts = frame->best_effort_timestamp;
        }
        std::lock_guard lock(m_keptLock);
        if (frame->pts == AV_NOPTS_VALUE) {
            // A picture without a timestamp is numbered after its predecessor: behind a queued 41
            // it becomes 42, and on a fresh channel, where shownFrame is -1, it becomes 0. The
            // queue must stay in ascending order for NextCompleteFrame and TakeFrame, which look
            // at its front.
            frame->pts = ch.pending.empty() ? ch.shownFrame + 1 : ch.pending.back()->pts + 1;
        }
        ch.pending.push_back(std::move(frame));
    }
}

int VideoDecoder::ReceiveAndShow(int channel, int pane, bool paceEachPicture) {
    ChannelDecoder& ch = m_channels[channel];
    AVFrame* frame = ch.frame.get();
    for (;;) {
        int rc = avcodec_receive_frame(ch.context.get(), frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            if (m_softwareDecode) {
                std::fputs("Error during decoding\n", stdout);
            }
            return rc;
        }
        // A picture has come out, so the decoder is filled and pacing starts from here, even if
        // fewer packets were needed than expected.
        ch.unpacedPackets = 0;
        // Held, skipped and deselected pictures are dropped, but every picture the decoder
        // has is taken out, so the next packet finds it ready.
        bool show = !m_state.m_paused.load();
        const AVFrame* source = frame;
        if (show && !m_softwareDecode) {
            const int selected = m_state.m_selectedChannel.load();
            // The skip is decided after decoding, since later pictures may refer to this one; what
            // is saved is the copy to system memory and the scaling.
            if (HardwareSkipsSample(m_sampleReadIndex, m_state.m_speedExponent.load()) ||
                (selected != -1 && selected != pane)) {
                show = false;
            } else if (frame->format == m_hwPixelFormat) {
                if (!ch.transfer) {
                    ch.transfer.reset(av_frame_alloc());
                }
                // The transfer frame is blank at this point, so FFmpeg picks the format and
                // allocates the buffers. That is why Scale reads the format from the picture
                // itself.
                rc = ch.transfer ? av_hwframe_transfer_data(ch.transfer.get(), frame, 0)
                                 : AVERROR(ENOMEM);
                if (rc < 0) {
                    av_frame_unref(frame);
                    if (ch.transfer) {
                        av_frame_unref(ch.transfer.get());
                    }
                    return rc;
                }
                source = ch.transfer.get();
            }
        }
        if (show) {
            ScaleAndPresent(ch, pane, *source);  // an allocation failure skips the picture
            if (paceEachPicture && m_packetDecoded) {
                m_packetDecoded(channel);
            }
        }
        // Both frames are emptied for each picture, shown or not, so that a hardware surface goes
        // back to the decoder's pool.
        if (ch.transfer) {
            av_frame_unref(ch.transfer.get());
        }
        av_frame_unref(frame);
    }
}

// A pane that takes no picture counts as success: just negative results of Scale are passed on.
int VideoDecoder::ScaleAndPresent(ChannelDecoder& ch, int pane, const AVFrame& source) {
    const int rc = Scale(ch, pane, source);
    if (rc == 1) {
        Present(ch, pane);
    }
    return rc < 0 ? rc : 0;
}

// 1 scaled, 0 the pane takes no picture, or a negative error.
int VideoDecoder::Scale(ChannelDecoder& ch, int pane, const AVFrame& source) {
    PictureSize size;
    if (!PaneTakesPictures(pane, size)) {
        return 0;
    }
    if (source.width <= 0 || source.height <= 0 || source.format < 0) {
        return AVERROR(EINVAL);
    }
    AVFrame* picture = ch.picture.get();
    // The destination is kept while the pane keeps its size and is replaced after a resize. It
    // belongs to the channel, so channels can be scaled side by side.
    if (!picture || picture->width != size.width || picture->height != size.height) {
        ch.picture.reset(av_frame_alloc());
        picture = ch.picture.get();
        if (!picture) {
            return AVERROR(ENOMEM);
        }
        picture->width = size.width;
        picture->height = size.height;
        picture->format = AV_PIX_FMT_YUV420P;
        // Alignment 0 lets FFmpeg choose, so a row may be longer than the picture is wide; Present
        // passes the pitches on for that reason.
        const int rc = av_frame_get_buffer(picture, 0);
        if (rc < 0) {
            ch.picture.reset();
            return rc;
        }
    }
    // The picture's own format and size: a hardware frame comes back as NV12 (or P010 for
    // 10-bit video), a software frame in the decoder's output format, and both follow a size
    // change within the stream.
    const ScalerKey key{source.width, source.height, source.format, size.width, size.height};
    // The thread count is not part of the key, so a new setting waits until size or format
    // changes. A scaler that could not be made leaves a null pointer, and the next picture tries
    // again.
    if (!ch.scaler || !(ch.scalerKey == key)) {
        ch.scaler = CreateBicubicScaler(key, m_scalerThreads);
        ch.scalerKey = key;
        if (!ch.scaler) {
            return AVERROR(ENOMEM);
        }
    }
    const int rc = sws_scale_frame(ch.scaler.get(), picture, &source);
    return rc < 0 ? rc : 1;
}

// The planes are lent to the sink: they point into the channel's picture, which the next Scale of
// this channel overwrites.
void VideoDecoder::Present(ChannelDecoder& ch, int pane) {
    const AVFrame* picture = ch.picture.get();
    YuvPicture shown;
    for (int i = 0; i < 3; ++i) {
        shown.plane[i] = picture->data[i];
        shown.pitch[i] = picture->linesize[i];
    }
    shown.width = picture->width;
    shown.height = picture->height;
    m_sink.PresentPicture(pane, shown);
    ++ch.picturesShown;
}

void VideoDecoder::FlushVideoDecoders(uint32_t serial) {
    JoinFrameSet();
    for (int c = 0; c < kChannelCount; ++c) {
        FlushChannel(c, serial, Output::Show);
    }
}

// Ends the stream in three steps: the parser gives up its last packet, the decoder its held
// pictures, then both are made ready for new input.
void VideoDecoder::FlushChannel(int c, uint32_t serial, Output output) {
    if (!hasDecoder(c)) {
        return;
    }
    ChannelDecoder& ch = m_channels[c];
    if (serial != ch.serial) {
        // Nothing was decoded since the last jump: what it holds is stale.
        ResetChannel(ch);
        if (hasDecoder(c)) {
            ch.serial = serial;
        }
        return;
    }
    uint8_t* out = nullptr;
    int outSize = 0;
    // Empty input tells the parser that the stream has ended, so it releases the packet it was
    // holding until the next one began.
    av_parser_parse2(ch.parser.get(), ch.context.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (outSize > 0) {
        DecodeParsedPacket(c, out, outSize, output);
        if (output == Output::Show && m_packetDecoded) {
            m_packetDecoded(c);
        }
    }
    PictureSize size;
    const int pane = kChannelPane[c];
    // A null packet puts the decoder into draining mode. This is skipped while the channel waits
    // for a key packet or its pane is hidden.
    if (!ch.waitForKey && PaneTakesPictures(pane, size) &&
        avcodec_send_packet(ch.context.get(), nullptr) >= 0) {
        if (output == Output::Show) {
            ReceiveAndShow(c, pane, true);
        } else {
            ReceiveAndKeep(c);
        }
    }
    // After draining, the decoder accepts no packets until it is flushed.
    avcodec_flush_buffers(ch.context.get());
    // A fresh parser for whatever comes next.
    ch.parser.reset(av_parser_init(ch.decoder->id));
    if (!ch.parser) {
        ch = ChannelDecoder{};
    }
}

// ---------------------------------------------------------------------------------------
// Frame-sets

void VideoDecoder::RunChannels(std::span<const int> channels, const std::function<void(int)>& job) {
    JoinFrameSet();
    if (channels.size() > 1 && !m_workers) {
        // One worker per channel, so that StartFrameSet can hand every channel to one.
        m_workers = std::make_unique<WorkerPool>(kChannelCount);
    }
    // A single channel runs on the calling thread, which saves waking a worker; an empty list does
    // nothing.
    if (channels.size() <= 1) {
        for (const int c : channels) {
            job(c);
        }
        return;
    }
    m_workers->Run(static_cast<int>(channels.size()), [&](int i) { job(channels[i]); });
}

// Samples for channels 0, 1, 2, 1 give the list 0, 1, 2, and the job for channel 1 decodes both of
// its samples in the given order. Listing each channel once keeps two threads off one decoder and
// the list within kChannelCount.
void VideoDecoder::DecodeFrameSet(std::span<const FrameSetSample> samples, uint32_t serial) {
    JoinFrameSet();
    ApplySkipNonReference();
    int channels[kChannelCount];
    int count = 0;
    for (const FrameSetSample& s : samples) {
        if (s.channel >= 0 && s.channel < kChannelCount && hasDecoder(s.channel) &&
            std::find(channels, channels + count, s.channel) == channels + count) {
            channels[count++] = s.channel;
        }
    }
    RunChannels({channels, static_cast<size_t>(count)}, [&](int c) {
        for (const FrameSetSample& s : samples) {
            if (s.channel == c) {
                DecodeChannelSample(c, s.data, s.size, serial, s.frame, Output::Keep);
            }
        }
    });
}

void VideoDecoder::StartFrameSet(std::span<const FrameSetSample> samples, uint32_t serial,
                                 std::function<void()> done) {
    JoinFrameSet();
    ApplySkipNonReference();
    std::vector<int> channels;
    channels.reserve(kChannelCount);
    for (const FrameSetSample& s : samples) {
        if (s.channel >= 0 && s.channel < kChannelCount && hasDecoder(s.channel) &&
            std::find(channels.begin(), channels.end(), s.channel) == channels.end()) {
            channels.push_back(s.channel);
        }
    }
    // Must run before m_underWay is set: until then ChannelDecoding looks at the live state,
    // afterwards it returns these stored answers.
    for (int c = 0; c < kChannelCount; ++c) {
        m_channels[c].decodingAtStart = ChannelDecoding(c);
    }
    if (!m_workers) {
        m_workers = std::make_unique<WorkerPool>(kChannelCount);
    }
    m_underWay = true;
    const int count = static_cast<int>(channels.size());
    m_workers->Start(
        count,
        [this, samples, serial, channels = std::move(channels)](int i) {
            const int c = channels[static_cast<size_t>(i)];
            for (const FrameSetSample& s : samples) {
                if (s.channel == c) {
                    DecodeChannelSample(c, s.data, s.size, serial, s.frame, Output::Keep);
                }
            }
        },
        std::move(done));
}

// Does nothing when no frame-set is under way, so any call may begin with it. m_underWay has no
// lock because just the decoding thread uses it.
void VideoDecoder::JoinFrameSet() {
    if (m_underWay) {
        m_workers->Join();
        m_underWay = false;
    }
}

int VideoDecoder::KeptFrames() const {
    std::lock_guard lock(m_keptLock);
    size_t most = 0;
    for (const ChannelDecoder& ch : m_channels) {
        most = std::max(most, ch.pending.size());
    }
    return static_cast<int>(most);
}

// During a frame-set the workers change waitForKey and packetsSent, so the answer stored at its
// start is used instead.
bool VideoDecoder::ChannelDecoding(int c) const {
    if (m_underWay) {
        return m_channels[c].decodingAtStart;
    }
    const ChannelDecoder& ch = m_channels[c];
    PictureSize size;
    return ch.frame && !ch.waitForKey && ch.packetsSent > 0 &&
           PaneTakesPictures(kChannelPane[c], size);
}

void VideoDecoder::DrainFrameSets(uint32_t serial) {
    JoinFrameSet();
    int channels[kChannelCount];
    int count = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (hasDecoder(c)) {
            channels[count++] = c;
        }
    }
    RunChannels({channels, static_cast<size_t>(count)},
                [&](int c) { FlushChannel(c, serial, Output::Keep); });
}

// If channel 0 keeps frames 7 and 8, channel 1 keeps 7 and channel 2 is decoding but keeps none,
// there is no answer yet; once channel 2 delivers its 7, the answer is 7.
std::optional<int64_t> VideoDecoder::NextCompleteFrame(bool draining) const {
    std::lock_guard lock(m_keptLock);
    std::optional<int64_t> oldest;
    size_t mostKept = 0;
    for (const ChannelDecoder& ch : m_channels) {
        if (!ch.pending.empty()) {
            const int64_t frame = ch.pending.front()->pts;
            oldest = oldest ? std::min(*oldest, frame) : frame;
            mostKept = std::max(mostKept, ch.pending.size());
        }
    }
    if (!oldest || draining || mostKept >= kMostKeptPictures) {
        return oldest;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        // m_keptLock is held here and is not recursive, so ChannelDecoding must not take it, nor
        // may the sink it asks for the pane size call back into a method that does.
        if (ChannelDecoding(c) && m_channels[c].pending.empty()) {
            return std::nullopt;  // its picture of this frame is still in the decoder
        }
    }
    return oldest;
}

// With 5, 6 and 7 queued, taking frame 6 drops 5, takes 6 and leaves 7. A channel whose front is
// already newer than `frame` gives nothing.
int VideoDecoder::TakeFrame(int64_t frame) {
    std::lock_guard lock(m_keptLock);
    int taken = 0;
    for (ChannelDecoder& ch : m_channels) {
        // A picture left from an earlier frame is put back first, so `taken` belongs to the frame
        // asked for or is null.
        if (ch.taken) {
            av_frame_unref(ch.taken.get());
            ch.spare.push_back(std::move(ch.taken));
        }
        ch.takenScaled = false;
        while (!ch.pending.empty() && ch.pending.front()->pts <= frame) {
            FramePtr picture = std::move(ch.pending.front());
            ch.pending.pop_front();
            if (picture->pts == frame) {
                ch.taken = std::move(picture);
                ++taken;
                break;
            }
            av_frame_unref(picture.get());  // older than the frame presented: superseded
            ch.spare.push_back(std::move(picture));
        }
    }
    return taken;
}

void VideoDecoder::ScaleTakenFrame() {
    int channels[kChannelCount];
    int count = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (m_channels[c].taken) {
            channels[count++] = c;
        }
    }
    const auto scale = [this](int c) {
        ChannelDecoder& ch = m_channels[c];
        // When the pane takes no picture or scaling fails this stays false, and PresentTakenFrame
        // leaves that pane as it is.
        ch.takenScaled = Scale(ch, kChannelPane[c], *ch.taken) == 1;
    };
    // RunChannels would join the frame-set first and make presentation wait for the decoding.
    if (m_underWay) {
        // The workers decode the next frame-set: scaled here, one channel after another.
        for (int i = 0; i < count; ++i) {
            scale(channels[i]);
        }
        return;
    }
    RunChannels({channels, static_cast<size_t>(count)}, scale);
}

void VideoDecoder::PresentTakenFrame() {
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelDecoder& ch = m_channels[c];
        if (ch.taken && ch.takenScaled) {
            Present(ch, kChannelPane[c]);
            // Taken after Present, so a worker is not held up while the sink handles the picture;
            // only shownFrame needs the lock.
            std::lock_guard lock(m_keptLock);
            ch.shownFrame = ch.taken->pts;
        }
    }
    DropTakenFrame();
}

void VideoDecoder::DropTakenFrame() {
    std::lock_guard lock(m_keptLock);
    for (ChannelDecoder& ch : m_channels) {
        if (ch.taken) {
            av_frame_unref(ch.taken.get());
            ch.spare.push_back(std::move(ch.taken));
        }
        ch.takenScaled = false;
    }
}

void VideoDecoder::DropKeptPictures() {
    JoinFrameSet();
    // DropTakenFrame takes m_keptLock itself, so it has to finish before the lock below is
    // acquired.
    DropTakenFrame();
    std::lock_guard lock(m_keptLock);
    for (ChannelDecoder& ch : m_channels) {
        while (!ch.pending.empty()) {
            av_frame_unref(ch.pending.front().get());
            ch.spare.push_back(std::move(ch.pending.front()));
            ch.pending.pop_front();
        }
    }
}

// For frame 10, queued 8 and 9 are dropped and 10 stays. The parsers and decoders keep what they
// hold, so decoding goes on without a key packet.
void VideoDecoder::DropKeptPicturesBefore(int64_t frame) {
    JoinFrameSet();
    std::lock_guard lock(m_keptLock);
    for (ChannelDecoder& ch : m_channels) {
        while (!ch.pending.empty() && ch.pending.front()->pts < frame) {
            av_frame_unref(ch.pending.front().get());
            ch.spare.push_back(std::move(ch.pending.front()));
            ch.pending.pop_front();
        }
    }
}

void VideoDecoder::RestartAtKeyFrames() {
    // This joins the workers as well, which must happen before ResetChannel touches the parsers
    // and decoders.
    DropKeptPictures();
    for (ChannelDecoder& ch : m_channels) {
        ResetChannel(ch);
    }
}

// Unlike ChannelDecoding this is also true for a channel that still waits for a key packet or has
// decoded nothing yet.
bool VideoDecoder::PicturesExpected() const {
    for (int c = 0; c < kChannelCount; ++c) {
        PictureSize size;
        if (hasDecoder(c) && PaneTakesPictures(kChannelPane[c], size)) {
            return true;
        }
    }
    return false;
}

void VideoDecoder::SetSkipNonReference(bool skip) {
    m_skipNonReference = skip;
    // While workers are decoding, their contexts must not change; the next DecodeFrameSet or
    // StartFrameSet applies the setting after its join.
    if (!m_underWay) {
        ApplySkipNonReference();
    }
}

void VideoDecoder::ApplySkipNonReference() {
    m_skipApplied = m_skipNonReference;
    for (ChannelDecoder& ch : m_channels) {
        if (ch.context) {
            ch.context->skip_frame = m_skipApplied ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        }
    }
}

std::array<int64_t, kPaneCount> VideoDecoder::ShownFrames() const {
    std::lock_guard lock(m_keptLock);
    std::array<int64_t, kPaneCount> frames;
    // A pane that no channel maps to keeps -1, as does one whose channel has not presented a taken
    // frame.
    frames.fill(-1);
    for (int c = 0; c < kChannelCount; ++c) {
        frames[kChannelPane[c]] = m_channels[c].shownFrame;
    }
    return frames;
}

// H.264 header 0x01 is slice type 1 with reference bits 0, giving true; 0x41 is the same type with
// bits set, giving false. For H.265, header 0x00 is type 0, giving true, and 0x02 is type 1,
// giving false. A unit without a slice gives false, so it is not counted as skipped.
bool VideoDecoder::IsNonReferencePicture(std::span<const uint8_t> unit, AVCodecID codec) {
    // The first slice of the access unit decides: every slice of a picture has the same
    // reference mark.
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    // The bound keeps the header byte at i + 3 inside the unit. A four-byte start code is found
    // too, one position later, at its second zero.
    for (size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) {
            continue;
        }
        const uint8_t header = unit[i + 3];
        if (hevc) {
            const int type = (header >> 1) & 0x3F;
            if (type < 32) {  // a slice: types 0..14 even are sub-layer non-reference
                return type <= 14 && type % 2 == 0;
            }
        } else {
            const int type = header & 0x1F;
            if (type >= 1 && type <= 5) {
                return (header & 0x60) == 0;  // nal_ref_idc 0
            }
        }
        // With the loop's own increment this moves past the three start code bytes, on to the
        // header.
        i += 2;
    }
    return false;
}

void FrameSetFeeder::Add(int channel, std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    // A channel-0 sample closes the set collected so far before it opens its own, so each set is
    // decoded when the next one begins, and the last one in Finish.
    if (channel == 0) {
        if (!m_set.empty()) {
            DecodeSet();
        }
        ++m_frame;
    }
    if (m_copies.size() <= m_set.size()) {
        m_copies.resize(m_set.size() + 1);
    }
    m_copies[m_set.size()].assign(bytes.begin(), bytes.end());
    // Samples that come before the first channel-0 sample have m_frame at -1 and are counted to
    // frame 0. The data pointer and size are filled in by DecodeSet.
    m_set.push_back({channel, std::max<int64_t>(m_frame, 0), nullptr, 0});
}

void FrameSetFeeder::Finish() {
    if (!m_set.empty()) {
        DecodeSet();
    }
    // The order matters: the last set must be decoded before the drain, and the drain must queue
    // its pictures before the final showing.
    m_decoder.DrainFrameSets(0);
    ShowComplete(true);
}

void FrameSetFeeder::DecodeSet() {
    // The pointers are taken now that the set is complete, as m_copies may still grow while
    // samples are added. The copies keep their memory for the next set.
    for (size_t i = 0; i < m_set.size(); ++i) {
        m_set[i].data = m_copies[i].data();
        m_set[i].size = m_copies[i].size();
    }
    // Serial 0 is also a fresh channel's value, so feeding does not trigger a reset.
    m_decoder.DecodeFrameSet(m_set, 0);
    m_set.clear();
    ShowComplete(false);
}

void FrameSetFeeder::ShowComplete(bool draining) {
    // The frame returned is the front of at least one queue, and TakeFrame removes it, so the loop
    // ends once nothing complete is left.
    while (const std::optional<int64_t> next = m_decoder.NextCompleteFrame(draining)) {
        m_decoder.TakeFrame(*next);
        m_decoder.ScaleTakenFrame();
        m_decoder.PresentTakenFrame();
    }
}

SwsContextPtr CreateBicubicScaler(const ScalerKey& key, int threads) {
    SwsContextPtr scaler(sws_alloc_context());
    if (!scaler) {
        return nullptr;
    }
    SwsContext* s = scaler.get();
    // Every option has to be set before sws_init_context, which builds the scaler from them. On
    // any failure the smart pointer frees the half-made context.
    if (av_opt_set_int(s, "srcw", key.sourceWidth, 0) < 0 ||
        av_opt_set_int(s, "srch", key.sourceHeight, 0) < 0 ||
        av_opt_set_int(s, "src_format", key.sourceFormat, 0) < 0 ||
        av_opt_set_int(s, "dstw", key.width, 0) < 0 ||
        av_opt_set_int(s, "dsth", key.height, 0) < 0 ||
        av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0) < 0 ||
        av_opt_set_int(s, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        av_opt_set_int(s, "threads", threads, 0) < 0 || sws_init_context(s, nullptr, nullptr) < 0) {
        return nullptr;
    }
    return scaler;
}

}  // namespace kestro
