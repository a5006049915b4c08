/*
 * Draws decoded YUV pictures into the pixel memory of each pane's target, using an SDL software
 * renderer per pane. Building a pane wraps the target's pixels in a surface, puts a renderer on it
 * and adds a texture of the same size; presenting uploads a picture to that texture, copies it to
 * the surface and asks the target to repaint. Each pane has its own lock, held while its SDL
 * objects or target are used, so rebuilding and presenting cannot overlap. Values from the shared
 * engine state are fetched before that lock is taken.
 */
#include "media/presentation.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace kestro {

namespace {

// Copied with memcpy because a row position need not be aligned for a 64-bit access.
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// Source and destination must not overlap, since the front of a row is written before all of its
// source bytes are read. With width 20, the block loop fills bytes 0 to 15 from source bytes 19
// down to 4, and the byte loop fills 16 to 19 from 3 down to 0.
void MirrorPlane(const uint8_t* source, int sourcePitch, uint8_t* destination, int destinationPitch,
                 int width, int height) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = source + static_cast<ptrdiff_t>(row) * sourcePitch;
        uint8_t* d = destination + static_cast<ptrdiff_t>(row) * destinationPitch;
        int x = 0;
        // Eight bytes at a time: the last eight source bytes, byte-reversed, come first.
        for (; x + 16 <= width; x += 16) {
            const uint64_t a = Load64(s + width - x - 8);
            const uint64_t b = Load64(s + width - x - 16);
            Store64(d + x, __builtin_bswap64(a));
            Store64(d + x + 8, __builtin_bswap64(b));
        }
        for (; x < width; ++x) {
            d[x] = s[width - 1 - x];
        }
    }
}

void VideoPresentation::SdlDeleter::operator()(SDL_Texture* t) const {
    SDL_DestroyTexture(t);
}
void VideoPresentation::SdlDeleter::operator()(SDL_Renderer* r) const {
    SDL_DestroyRenderer(r);
}
void VideoPresentation::SdlDeleter::operator()(SDL_Surface* s) const {
    SDL_FreeSurface(s);
}

VideoPresentation::VideoPresentation(EngineState& state) : m_state(state) {}

// The renderer goes before the target is told it is detached, because the surface points into the
// target's pixels.
VideoPresentation::~VideoPresentation() {
    for (Pane& pane : m_panes) {
        std::lock_guard lock(pane.lock);
        DestroyRenderer(pane);
        if (pane.target) {
            pane.target->Detached();
            pane.target = nullptr;
        }
    }
}

void VideoPresentation::CreatePaneRenderers(const std::array<PaneTarget*, kPaneCount>& targets) {
    for (int p = 0; p < kPaneCount; ++p) {
        const PaneRect rect = m_state.paneRect(p);  // never nests the view lock in a pane lock
        Pane& pane = m_panes[p];
        std::lock_guard lock(pane.lock);
        DestroyRenderer(pane);
        // A target that stays on its pane is not detached, only given a new renderer.
        if (pane.target && pane.target != targets[p]) {
            pane.target->Detached();
        }
        pane.target = targets[p];
        BuildRenderer(pane, rect);
    }
}

// Keeps the targets and rebuilds for the current pane rectangles, so a pane without a target stays
// without a renderer.
void VideoPresentation::RecreatePaneRenderers() {
    for (int p = 0; p < kPaneCount; ++p) {
        const PaneRect rect = m_state.paneRect(p);
        Pane& pane = m_panes[p];
        std::lock_guard lock(pane.lock);
        DestroyRenderer(pane);
        BuildRenderer(pane, rect);
    }
}

void VideoPresentation::DetachPane(int pane) {
    if (pane < 0 || pane >= kPaneCount) {
        return;
    }
    Pane& p = m_panes[pane];
    std::lock_guard lock(p.lock);
    DestroyRenderer(p);
    if (p.target) {
        p.target->Detached();  // the widget no longer reaches back into this presentation
        p.target = nullptr;
    }
}

// Pane lock held. The order matters: the texture belongs to the renderer and the renderer draws
// into the surface, so each goes before what it depends on. Clearing the size keeps it in step
// with the missing texture.
void VideoPresentation::DestroyRenderer(Pane& pane) {
    pane.texture.reset();
    pane.renderer.reset();
    pane.surface.reset();
    pane.size = {};
}

// Pane lock held and the old objects already destroyed, since ResizePixels may replace the memory
// they draw into. A failure at any step leaves the pane without a texture, and PresentPicture then
// skips it.
void VideoPresentation::BuildRenderer(Pane& pane, const PaneRect& rect) {
    if (!pane.target || rect.empty()) {
        return;  // no texture: the decoder skips this pane
    }
    const PanePixels pixels = pane.target->ResizePixels(rect.width(), rect.height());
    if (!pixels.data || pixels.width != rect.width() || pixels.height != rect.height()) {
        return;
    }
    // The surface borrows the target's pixels without copying or owning them, so they must outlive
    // it.
    pane.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data, pixels.width, pixels.height,
                                                          32, pixels.strideBytes,
                                                          SDL_PIXELFORMAT_ARGB8888));
    if (!pane.surface) {
        return;
    }
    pane.renderer.reset(SDL_CreateSoftwareRenderer(pane.surface.get()));
    if (!pane.renderer) {
        pane.surface.reset();
        return;
    }
    pane.texture.reset(SDL_CreateTexture(pane.renderer.get(), SDL_PIXELFORMAT_IYUV,
                                         SDL_TEXTUREACCESS_STREAMING, pixels.width, pixels.height));
    // The size is set only along with a texture. If the texture alone fails, the renderer stays
    // and ClearPlayArea can still paint the pane.
    if (pane.texture) {
        pane.size = {pixels.width, pixels.height};
    }
}

bool VideoPresentation::hasTexture(int pane) {
    std::lock_guard lock(m_panes[pane].lock);
    return m_panes[pane].texture != nullptr;
}

PictureSize VideoPresentation::PaneTextureSize(int pane) {
    if (pane < 0 || pane >= kPaneCount) {
        return {};
    }
    // The size may be out of date once the lock is released, which is why PresentPicture compares
    // it again.
    std::lock_guard lock(m_panes[pane].lock);
    return m_panes[pane].size;
}

void VideoPresentation::PresentPicture(int pane, const YuvPicture& picture) {
    if (pane < 0 || pane >= kPaneCount) {
        return;
    }
    const PaneView view = m_state.paneView(pane);
    Pane& p = m_panes[pane];
    std::lock_guard lock(p.lock);
    const int width = p.size.width;
    const int height = p.size.height;
    if (!p.texture || picture.width != width || picture.height != height) {
        return;  // the pane was rebuilt after this picture was scaled
    }

    const uint8_t* planes[3] = {picture.plane[0], picture.plane[1], picture.plane[2]};
    int pitches[3] = {picture.pitch[0], picture.pitch[1], picture.pitch[2]};
    ZoomRect zoom = ClampZoomRect(view.zoomRect, width, height);
    if (view.flip == 1) {
        // Mirroring the rows on upload costs one plane copy; the software renderer's own
        // flipped copy is many times slower.
        const int chromaWidth = (width + 1) / 2;
        // Chroma planes have half the size, rounded up, so an odd width of 5 still gets 3 chroma
        // columns.
        const int chromaHeight = (height + 1) / 2;
        const size_t lumaBytes = static_cast<size_t>(width) * height;
        const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaHeight;
        // The buffer stays with the pane, so pictures of an unchanged size reuse its memory. It
        // holds the three planes one after another without row padding, hence the pitches equal to
        // the widths below.
        p.mirrored.resize(lumaBytes + 2 * chromaBytes);
        uint8_t* out[3] = {p.mirrored.data(), p.mirrored.data() + lumaBytes,
                           p.mirrored.data() + lumaBytes + chromaBytes};
        MirrorPlane(planes[0], pitches[0], out[0], width, width, height);
        MirrorPlane(planes[1], pitches[1], out[1], chromaWidth, chromaWidth, chromaHeight);
        MirrorPlane(planes[2], pitches[2], out[2], chromaWidth, chromaWidth, chromaHeight);
        for (int i = 0; i < 3; ++i) {
            planes[i] = out[i];
            pitches[i] = i == 0 ? width : chromaWidth;
        }
        // With width 640, a zoom at x 100 and 200 wide moves to x 340.
        zoom.x = width - zoom.x - zoom.w;  // the same part of the scene, mirrored
    }

    if (SDL_UpdateYUVTexture(p.texture.get(), nullptr, planes[0], pitches[0], planes[1], pitches[1],
                             planes[2], pitches[2]) != 0) {
        std::fputs("SDL_UpdateYUVTexture Error\n", stdout);
    }
    if (SDL_RenderClear(p.renderer.get()) != 0) {
        std::fputs("SDL_RenderClear Error\n ", stdout);
    }
    const SDL_Rect source{zoom.x, zoom.y, zoom.w, zoom.h};
    // Without zoom the null source takes the whole texture; the null destination fills the pane
    // either way.
    SDL_RenderCopy(p.renderer.get(), p.texture.get(), view.zoomActive ? &source : nullptr, nullptr);
    // Presenting completes the drawing into the surface, so the repaint is requested only
    // afterwards.
    SDL_RenderPresent(p.renderer.get());
    if (p.target) {
        p.target->RequestRepaint();
    }
}

void VideoPresentation::ClearPlayArea() {
    for (Pane& pane : m_panes) {
        {
            std::lock_guard lock(pane.lock);
            if (pane.renderer) {
                // Opaque: the pane image is an opaque format.
                SDL_SetRenderDrawColor(pane.renderer.get(), kClearRed, kClearGreen, kClearBlue,
                                       SDL_ALPHA_OPAQUE);
                SDL_RenderClear(pane.renderer.get());
                SDL_RenderPresent(pane.renderer.get());
                if (pane.target) {
                    pane.target->RequestRepaint();
                }
            }
        }
        std::fputs("ClearPlayArea\n", stdout);
    }
}

}  // namespace kestro
