/*
 * Turns the generator's options into a CardPlan: the recordings to make and, at the same index,
 * the stretch of motion each one covers. A given file path yields a plan of one recording.
 * Otherwise the slots are laid out in time order, pauses are marked and damaged recordings
 * appended, and one pass over the slots gives each its name, start time and first tick. Nothing is
 * written to disk here.
 */
#include "card_plan.h"

#include <algorithm>

namespace kestro::cardgen {

namespace {

enum class Kind { Event, Drive, Park };

// The pause between two drives of a card (--trips).
constexpr int kTripPauseSeconds = 600;

struct Slot {
    Kind kind;
    int seconds;
    int channels;
    Codec codec;
};

// Drives with the events spread evenly among them, then the parking recordings.
std::vector<Kind> Timeline(int events, int drives, int parks) {
    std::vector<Kind> out;
    const int moving = events + drives;
    for (int i = 0; i < moving; ++i) {
        // An event falls where the running share steps up to the next whole number. With 3 events
        // and 7 drives, i = 3 gives 12 / 10 = 1 against 9 / 10 = 0, so the events land at 3, 6 and
        // 9. With nothing moving the loop does not run, so there is no division by zero.
        const bool event = (i + 1) * events / moving > i * events / moving;
        out.push_back(event ? Kind::Event : Kind::Drive);
    }
    out.insert(out.end(), parks, Kind::Park);
    return out;
}

// A dozen recordings of 15 to 20 s with 2 to 4 channels, alternating H.264 and H.265.
std::vector<Slot> DemoSlots() {
    std::vector<Slot> out;
    int i = 0;
    for (Kind kind : Timeline(3, 7, 2)) {
        // For example, i = 5 gives 20 s, 4 channels and H.265.
        out.push_back({kind, 15 + i % 6, 2 + i % 3, i % 2 == 0 ? Codec::H264 : Codec::Hevc});
        ++i;
    }
    return out;
}

MotionSegment SegmentFor(char type, int seconds, bool stopping) {
    MotionSegment seg;
    seg.ticks = seconds * kTicksPerSecond;
    seg.parked = type == 'P' || type == 'T';
    // A parked segment is already at rest, so it never also counts as stopping.
    seg.stopping = stopping && !seg.parked;
    if (type == 'E') {
        // Starts half a braking length before the middle, which centres the braking in the
        // recording.
        seg.brakeTick = seg.ticks / 2 - kHardBrakeTicks / 2;
    }
    return seg;
}

// True for names like "20261130_120000_E.CDR": time, '_', type letter E/I/P/T, '.'.
bool IsRecordingName(const std::string& name) {
    // The length test comes first because the tests after it read positions 15 to 17.
    if (name.size() <= 17 || name[15] != '_' || name[17] != '.' ||
        !ParseCardTime(std::string_view(name).substr(0, 15))) {
        return false;
    }
    const char c = name[16];
    return c == 'E' || c == 'I' || c == 'P' || c == 'T';
}

}  // namespace

std::filesystem::path ManifestPathFor(const std::filesystem::path& recording) {
    std::filesystem::path dir = recording.parent_path();
    // A bare file name has no parent path; the current folder then takes its place.
    if (dir.empty()) {
        dir = ".";
    }
    return dir / ".manifest" / (recording.filename().string() + ".txt");
}

std::string RecordingName(const CardTime& start, char type, bool aviExtension) {
    const char* ext = aviExtension ? "AVI" : (type == 'E' || type == 'I') ? "CDR" : "PDR";
    return FormatCardTime(start) + '_' + type + '.' + ext;
}

CardPlan PlanCard(const Options& options) {
    CardPlan plan;
    if (!options.filePath.empty()) {
        const std::string name = options.filePath.filename().string();
        RecordingPlan rec;
        rec.path = options.filePath;
        rec.manifestPath = ManifestPathFor(rec.path);
        const bool named = IsRecordingName(name);
        rec.type = named ? name[16] : 'I';
        // The name's time unless --start says otherwise.
        rec.start = options.start;
        // The parsed time needs no check of its own: IsRecordingName has already parsed the same
        // 15 characters.
        if (named && !options.startGiven) {
            rec.start = *ParseCardTime(std::string_view(name).substr(0, 15));
        }
        rec.seconds = options.seconds;
        rec.channels = options.channels;
        rec.codec = options.codec;
        rec.damage = options.damage;
        plan.recordings.push_back(rec);
        plan.route.push_back(SegmentFor(rec.type, rec.seconds, false));
        return plan;
    }

    const std::filesystem::path eventDir = options.outDir / "EVENT";
    const std::filesystem::path driveDir =
        options.outDir / (options.normalFolder ? "NORMAL" : "DRIVE");
    const std::filesystem::path parkDir = options.outDir / "PARK";
    plan.folders = {eventDir, driveDir, parkDir, options.outDir / "INFO"};

    std::vector<Slot> slots;
    if (options.demo) {
        slots = DemoSlots();
    } else {
        for (Kind kind : Timeline(options.event, options.drive, options.park)) {
            slots.push_back({kind, options.seconds, options.channels, options.codec});
        }
    }
    // With several drives, a pause comes before the first recording of each drive after the
    // first: the driving and event recordings split into `trips` runs of nearly equal size.
    std::vector<bool> pauseBefore(slots.size(), false);
    // Trips are cut over the moving slots only, so parking recordings do not count towards a run's
    // size.
    std::vector<size_t> moving;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != Kind::Park) {
            moving.push_back(i);
        }
    }
    for (int k = 1; k < options.trips; ++k) {
        const size_t at = static_cast<size_t>(k) * moving.size() / options.trips;
        // With 10 moving slots and 3 trips the cuts are at 3 and 6. With more trips than slots a
        // cut can come out as 0, which is dropped because no pause precedes the first recording,
        // or repeat an earlier one, which changes nothing.
        if (at > 0 && at < moving.size()) {
            pauseBefore[moving[at]] = true;
        }
    }
    // The damaged recordings follow all others, so the others stay as they are without them.
    std::vector<Damage> damages(slots.size(), options.damage);
    if (options.badFiles) {
        for (Damage damage : kBadFileDamages) {
            // slots, damages and pauseBefore are read with the same index below, so all three must
            // grow together.
            slots.push_back({Kind::Drive, options.seconds, options.channels, options.codec});
            damages.push_back(damage);
            pauseBefore.push_back(false);
        }
    }

    CardTime start = options.start;
    int64_t tick = 0;
    int parkIndex = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        if (pauseBefore[i]) {
            // Only the clock moves on. The tick stays, as the route has no segment for the pause.
            start = AddSeconds(start, kTripPauseSeconds);  // the camera's clock runs on
        }
        RecordingPlan rec;
        rec.cardIndex = static_cast<int>(i);
        std::filesystem::path dir;
        switch (slot.kind) {
            case Kind::Event:
                rec.type = 'E';
                dir = eventDir;
                break;
            case Kind::Drive:
                rec.type = 'I';
                dir = driveDir;
                break;
            // parkIndex counts parking recordings alone, so the types run P, P, T and repeat.
            case Kind::Park:
                // The camera names some parking recordings T.
                rec.type = parkIndex % 3 == 2 ? 'T' : 'P';
                ++parkIndex;
                dir = parkDir;
                break;
        }
        rec.start = start;
        rec.seconds = slot.seconds;
        rec.channels = slot.channels;
        rec.codec = slot.codec;
        rec.path = dir / RecordingName(start, rec.type, options.aviExtension);
        rec.manifestPath = ManifestPathFor(rec.path);
        rec.firstTick = tick;
        rec.navigationTalker = i % 2 == 1;
        // Recordings 2, 5, 8 and so on get two seconds without a fix, or their whole length if
        // that is shorter.
        rec.noFixSeconds = i % 3 == 2 ? std::min(2, slot.seconds) : 0;
        rec.damage = damages[i];
        // True only for the last moving recording before parking, so the car comes to rest there.
        // The bounds test must precede slots[i + 1].
        const bool beforeParking =
            slot.kind != Kind::Park && i + 1 < slots.size() && slots[i + 1].kind == Kind::Park;
        plan.recordings.push_back(rec);
        plan.route.push_back(SegmentFor(rec.type, rec.seconds, beforeParking));
        start = AddSeconds(start, slot.seconds);
        // Widened before multiplying, so the product is not limited to the range of int.
        tick += static_cast<int64_t>(slot.seconds) * kTicksPerSecond;
    }
    return plan;
}

}  // namespace kestro::cardgen
