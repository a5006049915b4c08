// The worker that makes and stores the pictures of recordings for the library and the card
// list, without ever holding up playing.
//
// One thread at the lowest priority the system gives without privileges (SCHED_IDLE: it runs
// only while a processor would otherwise idle; where that is refused, nice 19) and the idle
// I/O class, one decoding thread (see key_frame_pictures.h). Requests wait in a queue that
// serves the newest first (the rows on screen now); a request for a key already queued is
// joined with it and moves to the front; DropAll forgets every request and stops the one
// being served (a new card, another filter). A picture already stored is read, not made
// again. Each result is handed to the owner's sink as a value, on the worker's thread: the
// owner turns it into a queued call on its own thread (QueuedPictureSink), the worker never
// touches a widget.
#pragma once

#include <sys/types.h>

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/pictures/key_frame_pictures.h"

class QObject;

namespace kestro {

enum class PictureKind : uint8_t { Thumbnail, Strip };

struct PictureRequest {
    std::string key;   // the store's key (see picture_store.h)
    std::string path;  // the recording
    unsigned kinds = kAllPictures;
};

// One picture for the owner.
struct PictureResult {
    std::string key;
    PictureKind kind = PictureKind::Thumbnail;
    // The thumbnail, or the filmstrip's pictures side by side (each kPictureWidth wide);
    // null when the recording gives none.
    QImage image;
    int count = 0;                // pictures in `image`
    std::vector<double> seconds;  // each picture's time in the recording, when known
};

// Requests waiting, the newest first. Not locked: the worker guards it.
class PictureQueue {
  public:
    // At most this many wait; a request beyond it drops the oldest.
    static constexpr size_t kMostRequests = 512;

    // Puts `request` first; a request of the same key already waiting is taken out and its
    // kinds joined into this one.
    void Push(PictureRequest request);
    // The newest request, taken out; none when empty.
    std::optional<PictureRequest> TakeNewest();
    void Clear() { m_requests.clear(); }
    bool empty() const { return m_requests.empty(); }
    size_t size() const { return m_requests.size(); }
    // The keys waiting, newest first.
    std::vector<std::string> Keys() const;

  private:
    std::deque<PictureRequest> m_requests;  // newest first
};

// How the worker's thread was lowered.
enum class WorkerPriority : uint8_t {
    Idle,    // SCHED_IDLE
    Nice19,  // SCHED_IDLE refused: nice 19
    Normal,  // neither could be set
};

class PictureWorker {
  public:
    using ResultSink = std::function<void(PictureResult)>;
    // Called on the worker's thread; for tests.
    struct Hooks {
        // A recording is about to be read (nothing stored for what is asked); `stop` is the
        // request's own (DropAll, teardown).
        std::function<void(const PictureRequest&, std::stop_token stop)> extractionStarted;
    };

    // Pictures go to and come from `picturesFolder` (made when the first is stored). The
    // thread starts at once and waits for requests.
    PictureWorker(std::string picturesFolder, ResultSink sink, Hooks hooks = {});
    // Drops every request, stops the one being served (no result for it) and joins the
    // thread.
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // Queues a request (first in line; joined with one of the same key waiting).
    void Request(PictureRequest request);
    // Forgets every request waiting and stops the one being served: nothing more comes of
    // them, but a result already on its way to the owner's thread still arrives (the owner
    // tells it by its key).
    void DropAll();
    // While held the worker takes no new request (the one being served goes on).
    void SetHeld(bool held);

    // Keys waiting, newest first.
    std::vector<std::string> QueuedKeys() const;
    // The worker thread's system thread id and how its priority was lowered.
    pid_t threadId() const { return m_threadId; }
    WorkerPriority priority() const { return m_priority; }
    // Recordings read so far (requests served from the store read none).
    int64_t extractions() const { return m_extractions.load(); }

  private:
    void Run(std::stop_token stop);
    void Serve(const PictureRequest& request, std::stop_token stop);
    void Post(const std::stop_token& stop, PictureResult result);

    const std::string m_folder;
    const ResultSink m_sink;
    const Hooks m_hooks;

    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;  // on m_lock: a request, held or not, the end
    PictureQueue m_queue;                   // guarded by m_lock
    bool m_held = false;                    // guarded by m_lock
    // Stops the request being served (DropAll, teardown). Guarded by m_lock.
    std::stop_source m_serving;

    // Worker thread only: keys whose recordings gave none of these kinds this session, so a
    // broken file is not read again at every scroll.
    std::unordered_map<std::string, unsigned> m_failed;
    // Written by the worker thread before the constructor returns (it waits for m_started),
    // read-only afterwards.
    pid_t m_threadId = 0;
    WorkerPriority m_priority = WorkerPriority::Normal;
    bool m_started = false;  // guarded by m_lock
    std::atomic<int64_t> m_extractions{0};

    std::jthread m_thread;  // last: started when everything above exists, joined first
};

// A sink that hands each result to `receive` on `context`'s thread as a queued call. The
// context must outlive the worker (its owner destroys the worker first); a call still queued
// when the context goes is dropped by Qt.
PictureWorker::ResultSink QueuedPictureSink(QObject* context,
                                            std::function<void(PictureResult)> receive);

}  // namespace kestro
