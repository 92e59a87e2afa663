/*
 * Builds fog volumes by following indices from fog to brush to brush sides to planes, checking
 * each index against its lump's record count before reading through it. Both ReadFogLumps
 * overloads end in ReadFogs, which gets its bytes through a reader callback and reports faults
 * through Lines. A faulty fog keeps its slot but stays unusable, so fog numbers in faces still
 * match positions in the vector. FogOfFace later resolves such a number, and FaceFogLine words the
 * failure.
 */
#include "extensions/look/fog_lumps.h"

#include <cmath>
#include <cstring>

namespace {

// Past this many fault lines one more says how many were left out.
const size_t kMaxLines = 16;

// Caps the messages written to a vector it refers to but does not own, so that vector must outlive
// it. With 20 faults the vector gets 16 lines and Finish adds one for the other 4. Finish belongs
// after the last Add, since it reports the count as it stands.
class Lines {
public:
    explicit Lines(std::vector<std::string>& out) : out_(out) {}
    void Finish() {
        if (dropped_ > 0) out_.push_back("and " + std::to_string(dropped_) + " more faults in the fog lumps");
    }
    void Add(std::string line) {
        if (out_.size() < kMaxLines) {
            out_.push_back(std::move(line));
        } else {
            ++dropped_;
        }
    }

private:
    std::vector<std::string>& out_;
    int dropped_ = 0;
};

const char* LumpName(int lump) {
    switch (lump) {
        case kLumpPlanes: return "plane";
        case kLumpBrushes: return "brush";
        case kLumpBrushSides: return "brush side";
        case kLumpEffects: return "fog";
        default: return "lump";
    }
}

// Records in a lump that lies inside the file; 0 with a line when it does not.
int64_t RecordCount(const BspHeader& header, int64_t fileSize, int lump, size_t recordSize, Lines& lines) {
    const BspLump& l = header.lumps[lump];
    // The sum is taken in 64 bits, as two large 32-bit values could overflow. The sign tests also
    // matter for the modulo below, where length is converted to an unsigned type.
    if (l.offset < 0 || l.length < 0 || int64_t{l.offset} + l.length > fileSize) {
        lines.Add(std::string("the ") + LumpName(lump) + " lump lies outside the file: " +
                  (lump == kLumpEffects ? "no fogs" : "the fogs that need it are unusable"));
        // With a count of -1, an index that passes its test against negatives still fails the test
        // against the count, so nothing is read from this lump.
        return -1;
    }
    if (l.length % recordSize != 0) {
        lines.Add(std::string("the ") + LumpName(lump) + " lump is not whole records: its last part is left out");
    }
    // The division drops a partial record: 150 bytes of 72-byte fogs give 2 records.
    return l.length / static_cast<int64_t>(recordSize);
}

// Copies raw bytes into T, so T must be a plain struct with the file's exact layout. The index is
// not checked here; callers compare it with RecordCount's result first.
template <typename T>
bool ReadRecord(const BspHeader& header, int lump, int64_t index, const LevelBytesReader& read, T& out) {
    return read(int64_t{header.lumps[lump].offset} + index * static_cast<int64_t>(sizeof(T)), &out, sizeof(T));
}

bool Finite(const BspPlane& p) {
    return std::isfinite(p.normal[0]) && std::isfinite(p.normal[1]) && std::isfinite(p.normal[2]) &&
           std::isfinite(p.distance);
}

void ReadFogs(const BspHeader& header, int64_t fileSize, const LevelBytesReader& read, FogLumps& result, Lines& lines) {
    int64_t fogCount = RecordCount(header, fileSize, kLumpEffects, sizeof(BspFog), lines);
    // Returning before the other lumps are counted keeps a level without fogs from getting
    // messages about lumps that only fogs need.
    if (fogCount <= 0) return;
    const int64_t brushCount = RecordCount(header, fileSize, kLumpBrushes, sizeof(BspBrush), lines);
    const int64_t sideCount = RecordCount(header, fileSize, kLumpBrushSides, sizeof(BspBrushSide), lines);
    const int64_t planeCount = RecordCount(header, fileSize, kLumpPlanes, sizeof(BspPlane), lines);
    if (fogCount > kMaxFogs) {
        lines.Add("the fog lump holds " + std::to_string(fogCount) + " fogs: those past " + std::to_string(kMaxFogs) +
                  " are left out");
        fogCount = kMaxFogs;
    }
    // The volumes start out unusable, and each continue below leaves its entry that way without
    // shifting the later ones.
    result.fogs.resize(static_cast<size_t>(fogCount));
    for (int64_t i = 0; i < fogCount; ++i) {
        FogVolume& volume = result.fogs[static_cast<size_t>(i)];
        const std::string which = "fog " + std::to_string(i);
        BspFog fog;
        if (!ReadRecord(header, kLumpEffects, i, read, fog)) {
            lines.Add(which + ": cannot be read");
            continue;
        }
        // The name field may fill its 64 bytes with no terminator, so the length is bounded by the
        // field.
        volume.shader.assign(fog.shader, strnlen(fog.shader, sizeof fog.shader));
        BspBrush brush;
        if (fog.brush < 0 || fog.brush >= brushCount || !ReadRecord(header, kLumpBrushes, fog.brush, read, brush)) {
            lines.Add(which + " (" + volume.shader + "): its brush " + std::to_string(fog.brush) +
                      " is outside the brush lump");
            continue;
        }
        // The box below takes sides 0 to 5, so a smaller count would read sides of another brush.
        if (brush.sideCount < 6) {
            lines.Add(which + " (" + volume.shader + "): its brush has " + std::to_string(brush.sideCount) +
                      " sides, fewer than a box's six");
            continue;
        }
        if (brush.firstSide < 0 || int64_t{brush.firstSide} + brush.sideCount > sideCount) {
            lines.Add(which + " (" + volume.shader + "): its brush's sides are outside the brush side lump");
            continue;
        }
        if (fog.visibleSide < -1 || fog.visibleSide >= brush.sideCount) {
            lines.Add(which + " (" + volume.shader + "): its visible side " + std::to_string(fog.visibleSide) +
                      " is not one of its brush's sides");
            continue;
        }
        // The six axial sides, then the visible one.
        BspPlane planes[7];
        // planes[6] is filled only when there is a visible side, and it is read further down under
        // the same condition.
        const int wanted = fog.visibleSide >= 0 ? 7 : 6;
        bool planesRead = true;
        for (int k = 0; k < wanted && planesRead; ++k) {
            const int64_t sideIndex = int64_t{brush.firstSide} + (k < 6 ? k : fog.visibleSide);
            BspBrushSide side;
            // The order of these tests matters: side.plane has a value only after the side was
            // read, and it must be in range before it locates a plane. The first failure also ends
            // the loop.
            planesRead = ReadRecord(header, kLumpBrushSides, sideIndex, read, side) && side.plane >= 0 &&
                         side.plane < planeCount && ReadRecord(header, kLumpPlanes, side.plane, read, planes[k]) &&
                         Finite(planes[k]);
        }
        if (!planesRead) {
            lines.Add(which + " (" + volume.shader + "): a side's plane is outside the plane lump or not a number");
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            // Even sides face the negative axis, so their distance is the negated minimum. A box
            // from x = -64 to 128 has distances 64 and 128.
            volume.mins[axis] = -planes[2 * axis].distance;
            volume.maxs[axis] = planes[2 * axis + 1].distance;
        }
        if (fog.visibleSide >= 0) {
            volume.hasSurface = true;
            // A top side with normal (0, 0, 1) and distance 96 becomes (0, 0, -1) and -96; a point
            // at z = 50 then gives -50 + 96 = 46, which is inside.
            for (int k = 0; k < 3; ++k)
                volume.surface[k] = -planes[6].normal[k];
            volume.surface[3] = -planes[6].distance;
        }
        // Set last, so a usable volume has passed each check and has its box and any surface
        // filled in.
        volume.usable = true;
    }
}

}  // namespace

FogLumps ReadFogLumps(const BspHeader& header, int64_t fileSize, const LevelBytesReader& read) {
    FogLumps result;
    Lines lines(result.lines);
    ReadFogs(header, fileSize, read, result, lines);
    lines.Finish();
    return result;
}

FogLumps ReadFogLumps(const uint8_t* file, size_t size) {
    BspHeader header;
    // A null or too short buffer gives an empty result without a fault line.
    if (file == nullptr || size < sizeof header) return FogLumps{};
    std::memcpy(&header, file, sizeof header);
    const LevelBytesReader read = [file, size](int64_t offset, void* data, size_t bytes) {
        // The offset is compared with size first, so the subtraction cannot wrap, and the length
        // is then compared with what remains instead of being added to the offset.
        if (offset < 0 || static_cast<uint64_t>(offset) > size || bytes > size - static_cast<size_t>(offset)) {
            return false;
        }
        std::memcpy(data, file + offset, bytes);
        return true;
    };
    return ReadFogLumps(header, static_cast<int64_t>(size), read);
}

FaceFog FogOfFace(int32_t effect, const FogLumps& lumps, int* fog) {
    // Only -1 means no fog; other negative numbers count as past the lump and get a message. The
    // output index is written only on success, and may be null when just the state is wanted.
    if (effect == -1) return FaceFog::kNone;
    if (effect < 0 || static_cast<size_t>(effect) >= lumps.fogs.size()) return FaceFog::kPastLump;
    if (!lumps.fogs[static_cast<size_t>(effect)].usable) return FaceFog::kUnusable;
    if (fog != nullptr) *fog = effect;
    return FaceFog::kFogged;
}

std::string FaceFogLine(int32_t face, int32_t effect, FaceFog result, const FogLumps& lumps) {
    const std::string which = "face " + std::to_string(face) + ": fog " + std::to_string(effect);
    switch (result) {
        case FaceFog::kPastLump:
            return which + " is outside the fog lump (" + std::to_string(lumps.fogs.size()) + " fogs): unfogged";
        case FaceFog::kUnusable: return which + " cannot be used: unfogged";
        // Faces with a usable fog or none give an empty string, meaning there is nothing to
        // report.
        default: return std::string();
    }
}
