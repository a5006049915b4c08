/*
 * Serves picture requests on a single low-priority thread and passes the results to a sink. A
 * request goes from the caller through the locked queue to the worker loop, which pairs it with a
 * fresh stop source and serves it outside the lock, so callers wait only for short queue work.
 * Serving reads what is stored first, then makes what is still missing in one pass over the
 * recording. Dropping and teardown reach a running request through its stop source alone, which is
 * why every result is checked against that token before it leaves.
 */
#include "library/pictures/picture_worker.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <memory>
#include <utility>

#include "library/pictures/picture_store.h"

namespace kestro {

// ---------------------------------------------------------------------------------------
// Queue

void PictureQueue::Push(PictureRequest request) {
    // The queue holds at most one entry per key, so the first match is the only one.
    const auto same = std::find_if(m_requests.begin(), m_requests.end(),
                                   [&](const PictureRequest& r) { return r.key == request.key; });
    if (same != m_requests.end()) {
        // Kinds are joined before the erase, which ends the iterator's life. A waiting thumbnail
        // request and a new strip request for one key become a single entry asking for both, with
        // the newer request's path.
        request.kinds |= same->kinds;
        m_requests.erase(same);
    }
    m_requests.push_front(std::move(request));
    // A push adds one entry at most, so taking one off the back is enough: the 513th key brings
    // the queue back to 512.
    if (m_requests.size() > kMostRequests) {
        m_requests.pop_back();  // the oldest: a row long gone from the screen
    }
}

std::optional<PictureRequest> PictureQueue::TakeNewest() {
    if (m_requests.empty()) {
        return std::nullopt;
    }
    PictureRequest request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

std::vector<std::string> PictureQueue::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_requests.size());
    for (const PictureRequest& request : m_requests) {
        keys.push_back(request.key);
    }
    return keys;
}

// ---------------------------------------------------------------------------------------
// Worker

namespace {

// Linux's I/O priority call (no wrapper in the C library): the idle class for a thread.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

// Lowers the calling thread: SCHED_IDLE where the system allows it (no privilege needed),
// otherwise nice 19; and the idle I/O class, so its reads wait behind the player's.
WorkerPriority LowerThisThread(pid_t threadId) {
    // Stays Normal when both calls are refused; the worker then runs all the same, at ordinary
    // priority.
    WorkerPriority priority = WorkerPriority::Normal;
    sched_param parameters{};
    // Linux accepts only 0 as the static priority for SCHED_IDLE.
    parameters.sched_priority = 0;
    if (::sched_setscheduler(0, SCHED_IDLE, &parameters) == 0) {
        priority = WorkerPriority::Idle;
    } else if (::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 19) == 0) {
        priority = WorkerPriority::Nice19;
    }
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, threadId, kIoprioClassIdle << kIoprioClassShift);
    // The I/O call's outcome is not part of this: the value tells of the processor priority alone.
    // The class sits above the 13 data bits, so 3 << 13 passes 24576 with zero data.
    return priority;
}

}  // namespace

PictureWorker::PictureWorker(std::string picturesFolder, ResultSink sink, Hooks hooks)
    : m_folder(std::move(picturesFolder)), m_sink(std::move(sink)), m_hooks(std::move(hooks)) {
    m_thread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    std::unique_lock lock(m_lock);
    // The thread id and priority are read later without the lock, so construction must not end
    // before the worker has written them.
    m_changed.wait(lock, [this] { return m_started; });
}

PictureWorker::~PictureWorker() {
    {
        std::lock_guard lock(m_lock);
        // A wait with a stop token still returns true after the stop if its condition holds.
        // Requests left here would be served one by one before the join could end.
        m_queue.Clear();
        m_serving.request_stop();
    }
    m_thread.request_stop();  // wakes the wait (condition_variable_any with the stop token)
    m_thread.join();
}

void PictureWorker::Request(PictureRequest request) {
    {
        std::lock_guard lock(m_lock);
        m_queue.Push(std::move(request));
    }
    m_changed.notify_all();
}

void PictureWorker::DropAll() {
    std::lock_guard lock(m_lock);
    m_queue.Clear();
    // Nobody needs waking: an emptied queue gives the worker nothing to do. Before the first
    // request this stops a source that serves nothing.
    m_serving.request_stop();
}

void PictureWorker::SetHeld(bool held) {
    {
        std::lock_guard lock(m_lock);
        m_held = held;
    }
    // Releasing the hold must wake the worker, since requests queued meanwhile spent their own
    // wake-ups on a condition that was still false.
    m_changed.notify_all();
}

std::vector<std::string> PictureWorker::QueuedKeys() const {
    std::lock_guard lock(m_lock);
    return m_queue.Keys();
}

void PictureWorker::Run(std::stop_token stop) {
    const auto threadId = static_cast<pid_t>(::syscall(SYS_gettid));
    const WorkerPriority priority = LowerThisThread(threadId);
    {
        std::lock_guard lock(m_lock);
        m_threadId = threadId;
        m_priority = priority;
        m_started = true;
    }
    m_changed.notify_all();
    for (;;) {
        PictureRequest request;
        std::stop_token serving;
        {
            std::unique_lock lock(m_lock);
            if (!m_changed.wait(lock, stop, [this] { return !m_held && !m_queue.empty(); })) {
                return;  // teardown
            }
            // The wait's condition was checked under this same lock, so the queue cannot be empty
            // here.
            request = *m_queue.TakeNewest();
            // A stop source cannot be reset once stopped, so each request gets its own. Replacing
            // it under the lock that covers the take means DropAll finds a request either in the
            // queue or being served, never in between.
            m_serving = std::stop_source();
            serving = m_serving.get_token();
        }
        // An exception leaving the thread's function would end the whole program.
        try {
            Serve(request, serving);
        } catch (...) {
            // No memory for a picture or a copy: this request gives nothing, the worker goes on.
        }
    }
}

void PictureWorker::Post(const std::stop_token& stop, PictureResult result) {
    // The token is looked at just before the call, so a stop that comes after this check does not
    // hold the result back. An empty sink would throw when called.
    if (!stop.stop_requested() && m_sink) {
        m_sink(std::move(result));
    }
}

void PictureWorker::Serve(const PictureRequest& request, std::stop_token stop) {
    const PicturePaths paths = PicturePathsOf(m_folder, request.key);
    if (paths.thumbnail.empty()) {
        return;  // not a key the store takes
    }
    // What is stored already is read and handed over; a stored file that no longer reads (a
    // crash while the disk wrote it) is made again and replaces it.
    unsigned missing = 0;
    // Kinds whose file exists but gave no picture. They also count as missing, and the flag later
    // tells the store call about the bad file. With a good thumbnail and a broken strip, the
    // thumbnail is posted at once and only the strip is extracted.
    unsigned unreadable = 0;
    if (request.kinds & kThumbnailPicture) {
        if (StoredPictureExists(paths.thumbnail)) {
            QImage image = LoadThumbnail(m_folder, request.key);
            if (!image.isNull()) {
                Post(stop, {request.key, PictureKind::Thumbnail, std::move(image), 1, {}});
            } else {
                unreadable |= kThumbnailPicture;
            }
        }
        if (!StoredPictureExists(paths.thumbnail) || (unreadable & kThumbnailPicture)) {
            missing |= kThumbnailPicture;
        }
    }
    if (request.kinds & kStripPictures) {
        if (StoredPictureExists(paths.strip)) {
            StoredStrip strip = LoadStrip(m_folder, request.key);
            if (!strip.image.isNull()) {
                Post(stop, {request.key, PictureKind::Strip, std::move(strip.image), strip.count,
                            std::move(strip.seconds)});
            } else {
                unreadable |= kStripPictures;
            }
        }
        if (!StoredPictureExists(paths.strip) || (unreadable & kStripPictures)) {
            missing |= kStripPictures;
        }
    }
    // Known failures mask only what is missing, so a readable stored picture is still handed over
    // above. Kinds that failed earlier are answered with a null image, so the owner gets its reply
    // without another read. If both are missing and the strip failed before, the strip gets a null
    // result and only the thumbnail is extracted.
    if (const auto failed = m_failed.find(request.key); failed != m_failed.end()) {
        const unsigned knownBad = missing & failed->second;
        missing &= ~failed->second;
        if (knownBad & kThumbnailPicture) {
            Post(stop, {request.key, PictureKind::Thumbnail, {}, 0, {}});
        }
        if (knownBad & kStripPictures) {
            Post(stop, {request.key, PictureKind::Strip, {}, 0, {}});
        }
    }
    if (missing == 0 || stop.stop_requested()) {
        return;
    }
    if (m_hooks.extractionStarted) {
        m_hooks.extractionStarted(request, stop);
    }
    m_extractions.fetch_add(1);
    RecordingPictures pictures = ExtractKeyFramePictures(request.path, missing, stop);
    // This must come before the results are judged: a stopped extraction may come back empty, and
    // recording that as a failure would keep a good recording from being tried again this session.
    if (stop.stop_requested()) {
        return;  // dropped or torn down: nothing stored, nothing handed over
    }
    if (missing & kThumbnailPicture) {
        PictureResult result{request.key, PictureKind::Thumbnail, {}, 0, {}};
        if (pictures.thumbnail) {
            StoreThumbnail(m_folder, request.key, *pictures.thumbnail,
                           (unreadable & kThumbnailPicture) != 0);
            // The image in memory is handed over, not one read back from the store.
            result.image = pictures.thumbnail->image;
            result.count = 1;
            result.seconds = {pictures.thumbnail->seconds};
        } else {
            // A key seen for the first time starts at 0, so the failure of one kind leaves the
            // other free to be tried.
            m_failed[request.key] |= kThumbnailPicture;
        }
        Post(stop, std::move(result));
    }
    if (missing & kStripPictures) {
        PictureResult result{request.key, PictureKind::Strip, {}, 0, {}};
        if (!pictures.strip.empty()) {
            StoreStrip(m_folder, request.key, pictures.strip, (unreadable & kStripPictures) != 0);
            result.image = JoinStrip(pictures.strip);
            // Count and times follow the order in which the pictures are joined, so the entry at
            // index 2 of the times belongs to the third picture from the start.
            result.count = static_cast<int>(pictures.strip.size());
            for (const KeyFramePicture& picture : pictures.strip) {
                result.seconds.push_back(picture.seconds);
            }
        } else {
            m_failed[request.key] |= kStripPictures;
        }
        Post(stop, std::move(result));
    }
}

PictureWorker::ResultSink QueuedPictureSink(QObject* context,
                                            std::function<void(PictureResult)> receive) {
    // Shared ownership lets copies of the sink use one receiver, and a call still queued keeps it
    // alive after the worker and its sink are gone.
    return [context, receive = std::make_shared<std::function<void(PictureResult)>>(
                         std::move(receive))](PictureResult result) {
        // The context outlives the worker (whose owner joins it first), so it exists here;
        // the call runs on its thread.
        QMetaObject::invokeMethod(
            context,
            [receive, result = std::move(result)]() mutable { (*receive)(std::move(result)); },
            Qt::QueuedConnection);
    };
}

}  // namespace kestro
