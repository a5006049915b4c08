// Shows decoded pictures in the four video panes.
//
// Each pane has an image of its own (the pane widget's) in ARGB8888, the memory layout of
// a 32-bit opaque RGB image. A software SDL renderer draws into that image through an SDL
// surface over its pixels, from a streaming IYUV texture exactly the size of the pane; the
// pane widget paints the image. SDL's video subsystem is never initialised: the software
// renderer needs none.
//
// Threads: PresentPicture runs on the decoder thread; CreatePaneRenderers,
// RecreatePaneRenderers, ClearPlayArea and painting run on the user-interface thread. Each
// pane's lock (LockPanePixels) guards its renderer, texture, target and the target's
// pixels, so a picture is never drawn into an image that is being painted or replaced.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/engine_state.h"
#include "media/video_decoder.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace kestro {

// Pixels of a pane's image: ARGB8888, `strideBytes` per row.
struct PanePixels {
    uint8_t* data = nullptr;
    int strideBytes = 0;
    int width = 0;
    int height = 0;
};

// The image a pane shows, implemented by the pane widget.
class PaneTarget {
  public:
    virtual ~PaneTarget() = default;
    // User-interface thread, pane lock held: gives the image `width` x `height` pixels
    // (both > 0) and returns them. They stay valid until the next call or Detached().
    virtual PanePixels ResizePixels(int width, int height) = 0;
    // Any thread, pane lock held: the image changed. Must only schedule the repaint (a
    // queued call to the user-interface thread), never paint here.
    virtual void RequestRepaint() = 0;
    // User-interface thread, pane lock held: the presentation goes away and no longer
    // uses the image.
    virtual void Detached() = 0;
};

// A pane image in plain memory, as the pane widget would hold it: for playing without a
// window (the dump tool's play, the benchmarks).
class MemoryPaneTarget final : public PaneTarget {
  public:
    PanePixels ResizePixels(int width, int height) override {
        m_pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return {m_pixels.data(), width * 4, width, height};
    }
    void RequestRepaint() override {}
    void Detached() override {}

  private:
    std::vector<uint8_t> m_pixels;
};

class VideoPresentation final : public PictureSink {
  public:
    // Clear colour of the play area, the view's background grey.
    static constexpr uint8_t kClearRed = 41, kClearGreen = 41, kClearBlue = 41;

    explicit VideoPresentation(EngineState& state);
    ~VideoPresentation() override;
    VideoPresentation(const VideoPresentation&) = delete;
    VideoPresentation& operator=(const VideoPresentation&) = delete;

    // Once, on the user-interface thread: attaches the pane images (null for a pane without
    // one) and builds a renderer and texture for every pane at its current rectangle.
    void CreatePaneRenderers(const std::array<PaneTarget*, kPaneCount>& targets);
    // User-interface thread, after each layout: rebuilds every pane's renderer and texture
    // at its current rectangle. An empty rectangle gives no texture, and the decoder then
    // skips the pane.
    void RecreatePaneRenderers();
    // User-interface thread: fills all four panes with the clear colour.
    void ClearPlayArea();
    // User-interface thread: `pane`'s image goes away (the widget is being destroyed, or
    // the owner lets go of the panes); the widget is told (Detached) and left alone.
    void DetachPane(int pane);

    // PictureSink, decoder thread.
    PictureSize PaneTextureSize(int pane) override;
    // Uploads `picture` (exactly the texture's size) and draws it over the whole pane: only
    // the zoom rectangle while zoom is active (clamped to the picture), mirrored left to
    // right when the pane's flip is 1. Then asks the pane for a repaint.
    void PresentPicture(int pane, const YuvPicture& picture) override;

    // Held while painting a pane's image.
    std::unique_lock<std::mutex> LockPanePixels(int pane) {
        return std::unique_lock<std::mutex>(m_panes[pane].lock);
    }
    bool hasTexture(int pane);

  private:
    struct SdlDeleter {
        void operator()(SDL_Texture* t) const;
        void operator()(SDL_Renderer* r) const;
        void operator()(SDL_Surface* s) const;
    };
    struct Pane {
        std::mutex lock;
        PaneTarget* target = nullptr;                        // guarded by lock
        std::unique_ptr<SDL_Surface, SdlDeleter> surface;    // guarded by lock; over the image
        std::unique_ptr<SDL_Renderer, SdlDeleter> renderer;  // guarded by lock
        std::unique_ptr<SDL_Texture, SdlDeleter> texture;    // guarded by lock; IYUV
        PictureSize size;                                    // guarded by lock; the texture's
        std::vector<uint8_t> mirrored;                       // guarded by lock; flipped planes
    };

    // Pane lock held.
    void DestroyRenderer(Pane& pane);
    void BuildRenderer(Pane& pane, const PaneRect& rect);

    EngineState& m_state;
    std::array<Pane, kPaneCount> m_panes;
};

// Writes the rows of a width x height plane mirrored left to right.
void MirrorPlane(const uint8_t* source, int sourcePitch, uint8_t* destination, int destinationPitch,
                 int width, int height);

}  // namespace kestro
