// Playing without the main window, for the tools, benchmarks and tests: what stands in for
// the window's list (a PC list of one recording) and for the window itself (the object the
// engine posts its messages to and whose timers it sets, routing both back to the engine).
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <string>
#include <utility>

#include "media/playback_engine.h"
#include "platform/window_message.h"

namespace kestro {

// A source of one recording, the file at `path` (bytes, as the file system names it), played
// as a PC row, without a window.
class SingleFileHost : public NullPlaybackHost {
  public:
    explicit SingleFileHost(std::string path = {}) : path(std::move(path)) {}
    std::optional<PlayItem> Resolve(const PlayRequest& request) override {
        return FilePlayItem(request, path, path);
    }

    std::string path;
};

// The engine's window: the messages it posts go back to HandleMessage and its timers to
// HandleTimer, on the thread the router lives on (the user-interface thread). Intercept (by
// default the `before` function) sees every message first and keeps it from the engine by
// returning true. Attach the engine once it is made (it takes the router and its timers);
// nothing is routed before.
class EngineRouter : public QObject {
  public:
    using Before = std::function<bool(const WindowMessage&)>;
    explicit EngineRouter(Before before = {})
        : m_before(std::move(before)), m_timers([this](int id) {
              if (m_engine) {
                  m_engine->HandleTimer(id);
              }
          }) {}

    void Attach(PlaybackEngine* engine) { m_engine = engine; }
    void SetBefore(Before before) { m_before = std::move(before); }
    TimerTable& timers() { return m_timers; }

  protected:
    virtual bool Intercept(const WindowMessage& m) { return m_before && m_before(m); }
    bool event(QEvent* e) override {
        if (e->type() != WindowMessage::EventType()) {
            return QObject::event(e);
        }
        const auto* m = static_cast<const WindowMessage*>(e);
        if (Intercept(*m)) {
            return true;
        }
        if (m_engine) {
            m_engine->HandleMessage(m->number, m->wParam, m->lParam);
        }
        return true;
    }

  private:
    PlaybackEngine* m_engine = nullptr;
    Before m_before;
    TimerTable m_timers;
};

}  // namespace kestro
