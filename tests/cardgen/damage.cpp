#include "damage.h"

#include <algorithm>
#include <cstring>

#include "motion.h"

namespace kestro::cardgen {

namespace {

constexpr uint32_t kPlaceholderCount = 0x40000000;
constexpr uint64_t kDamageNoise = 0x44414d47;  // noise stream of the corrupt sample
constexpr size_t kChunkHeader = 8;

struct Chunk {
    size_t offset;  // of the chunk's id
    char id[5];
    uint32_t size;  // of its data
    size_t data() const { return offset + kChunkHeader; }
};

uint32_t ReadLe32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void WriteLe32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The chunks of the file in order, lists walked into: a LIST appears with its id "LIST"
// and its type in `listType`, then its contents.
struct Layout {
    std::vector<Chunk> chunks;
    std::vector<std::string> listTypes;  // per chunk: the LIST's type, else empty
    size_t moviList = 0;                 // offset of the LIST movi chunk
    size_t moviEnd = 0;                  // end of its contents
    size_t idx1 = 0;                     // offset of the idx1 chunk, 0 without one
};

bool Walk(const std::vector<uint8_t>& b, size_t from, size_t to, Layout& out) {
    size_t at = from;
    while (at + kChunkHeader <= to) {
        Chunk c{};
        c.offset = at;
        std::memcpy(c.id, &b[at], 4);
        c.size = ReadLe32(b, at + 4);
        const size_t end = c.data() + c.size + (c.size & 1);
        if (c.data() + c.size > b.size()) {
            return false;
        }
        std::string listType;
        if (std::strcmp(c.id, "LIST") == 0 && c.size >= 4) {
            listType.assign(reinterpret_cast<const char*>(&b[c.data()]), 4);
        }
        out.chunks.push_back(c);
        out.listTypes.push_back(listType);
        if (listType == "movi") {
            out.moviList = c.offset;
            out.moviEnd = c.data() + c.size;
        }
        if (std::strcmp(c.id, "idx1") == 0) {
            out.idx1 = c.offset;
        }
        if (!listType.empty() && !Walk(b, c.data() + 4, c.data() + c.size, out)) {
            return false;
        }
        at = end;
    }
    return true;
}

bool InMovi(const Layout& l, const Chunk& c) {
    return c.offset > l.moviList && c.offset < l.moviEnd;
}

// Sample chunks are named by their stream number ("00dc", "02wb"); index chunks ("ix00")
// are not samples.
bool IsSample(const Chunk& c) {
    return c.id[0] >= '0' && c.id[0] <= '9' && c.id[1] >= '0' && c.id[1] <= '9';
}

}  // namespace

std::optional<Damage> ParseDamage(std::string_view name) {
    for (Damage d :
         {Damage::None, Damage::Empty, Damage::Truncated, Damage::Placeholder, Damage::Corrupt}) {
        if (name == DamageName(d)) {
            return d;
        }
    }
    return std::nullopt;
}

const char* DamageName(Damage damage) {
    switch (damage) {
        case Damage::None:
            return "none";
        case Damage::Empty:
            return "empty";
        case Damage::Truncated:
            return "truncated";
        case Damage::Placeholder:
            return "placeholder";
        case Damage::Corrupt:
            return "corrupt";
    }
    return "none";
}

std::string DamageRecording(Damage damage, std::vector<uint8_t>& bytes, int fps, uint64_t seed,
                            int cardIndex, std::vector<std::string>& lines) {
    if (damage == Damage::None) {
        return {};
    }
    if (damage == Damage::Empty) {
        bytes.clear();
        lines.clear();
        return {};
    }
    Layout layout;
    if (bytes.size() < 12 || !Walk(bytes, 12, bytes.size(), layout) || layout.moviList == 0) {
        return "damage: cannot find the sample list";
    }
    std::vector<const Chunk*> samples;
    for (const Chunk& c : layout.chunks) {
        if (InMovi(layout, c) && IsSample(c)) {
            samples.push_back(&c);
        }
    }
    if (samples.size() != lines.size()) {
        return "damage: " + std::to_string(samples.size()) + " sample chunks for " +
               std::to_string(lines.size()) + " manifest lines";
    }

    switch (damage) {
        case Damage::Truncated: {
            // The chunk that holds three fifths of the sample list, cut in its middle.
            const size_t target = layout.moviList + (layout.moviEnd - layout.moviList) * 3 / 5;
            size_t k = 0;
            while (k + 1 < samples.size() && samples[k]->data() + samples[k]->size <= target) {
                ++k;
            }
            bytes.resize(samples[k]->data() + samples[k]->size / 2);
            lines.resize(k);
            return {};
        }
        case Damage::Placeholder: {
            for (size_t i = 0; i < layout.chunks.size(); ++i) {
                const Chunk& c = layout.chunks[i];
                if (std::strcmp(c.id, "avih") == 0 && c.size >= 20) {
                    WriteLe32(bytes, c.data() + 16, kPlaceholderCount);  // dwTotalFrames
                } else if (std::strcmp(c.id, "strh") == 0 && c.size >= 36) {
                    WriteLe32(bytes, c.data() + 32, kPlaceholderCount);  // dwLength
                } else if (std::strcmp(c.id, "dmlh") == 0 && c.size >= 4) {
                    WriteLe32(bytes, c.data(), kPlaceholderCount);  // dwGrandFrames
                }
            }
            WriteLe32(bytes, layout.moviList + 4, 0);  // the list's size was never written
            bytes.resize(layout.moviEnd);              // nor the index after it
            return {};
        }
        case Damage::Corrupt: {
            // Channel 0's sample of the middle frame, or the one after it when that one is
            // a key sample (the start of a second).
            int frame = static_cast<int>(std::count_if(
                            samples.begin(), samples.end(),
                            [](const Chunk* c) { return std::memcmp(c->id, "00dc", 4) == 0; })) /
                        2;
            if (fps > 0 && frame % fps == 0) {
                ++frame;
            }
            int seen = 0;
            for (const Chunk* c : samples) {
                if (std::memcmp(c->id, "00dc", 4) != 0 || seen++ != frame) {
                    continue;
                }
                // Keep the start code and the first header byte, so the sample is still
                // read as a video sample with the same key mark.
                for (size_t i = 5; i < c->size; ++i) {
                    bytes[c->data() + i] = static_cast<uint8_t>(
                        MixBits(seed, kDamageNoise, static_cast<uint64_t>(cardIndex) << 32 | i));
                }
                return {};
            }
            return "damage: no channel-0 sample to corrupt";
        }
        default:
            return {};
    }
}

}  // namespace kestro::cardgen
