/*
 * Converts code page 949 bytes to code points through a table with one row per lead byte.
 * DecodeCp949 walks the bytes and asks the shared table for a row when a possible pair begins; Row
 * builds it with iconv on first use and returns the stored one afterwards. Rows are never replaced
 * once published, so several threads may read them without locking.
 */
#include "platform/linux/d3dx/font_text.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::d3dx {
namespace {

constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x41, kLastTrail = 0xFE;
constexpr unsigned kTrailCount = kLastTrail - kFirstTrail + 1;

// The characters of one lead byte, by trail byte; 0 where the pair is not a character.
using LeadRow = std::array<char32_t, kTrailCount>;

class Cp949Table {
public:
    // lead must lie in kFirstLead to kLastLead, as it is not checked here. The acquire load pairs
    // with the release store, so a thread that sees the pointer also sees the filled row. The
    // second load, under the mutex, finds a row that another thread built in the meantime.
    const LeadRow& Row(unsigned lead) {
        LeadRow* row = rows_[lead - kFirstLead].load(std::memory_order_acquire);
        if (row) return *row;
        std::lock_guard<std::mutex> lock(mutex_);
        row = rows_[lead - kFirstLead].load(std::memory_order_relaxed);
        if (!row) {
            owned_[lead - kFirstLead] = Build(lead);
            row = owned_[lead - kFirstLead].get();
            rows_[lead - kFirstLead].store(row, std::memory_order_release);
        }
        return *row;
    }

private:
    static std::unique_ptr<LeadRow> Build(unsigned lead) {
        auto row = std::make_unique<LeadRow>();
        row->fill(0);
        iconv_t cd = iconv_open("UTF-32LE", "CP949");
        // The row stays all zero, so no pair with this lead byte decodes.
        if (cd == iconv_t(-1)) return row;
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            char in[2] = {char(lead), char(trail)};
            // Room for two code points: a pair that yields two leaves 0 bytes instead of 4 and is
            // rejected.
            uint8_t outBytes[8] = {};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(outBytes);
            size_t inLeft = 2, outLeft = sizeof outBytes;
            // Returns the converter to its initial state, so a failed pair cannot affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Exactly one character from both bytes, or the pair is not one.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0 &&
                outLeft == sizeof outBytes - 4) {
                (*row)[trail - kFirstTrail] =
                    char32_t(outBytes[0] | (outBytes[1] << 8) | (outBytes[2] << 16) | (uint32_t(outBytes[3]) << 24));
            }
        }
        iconv_close(cd);
        return row;
    }

    std::mutex mutex_;
    std::array<std::atomic<LeadRow*>, kLastLead - kFirstLead + 1> rows_{};
    std::array<std::unique_ptr<LeadRow>, kLastLead - kFirstLead + 1> owned_;
};

Cp949Table& Table() {
    static Cp949Table table;
    return table;
}

}  // namespace

void DecodeCp949(const char* bytes, size_t count, std::vector<char32_t>* out) {
    out->clear();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        const unsigned b = p[i];
        if (b < 0x80) {
            out->push_back(char32_t(b));
            continue;
        }
        if (b >= kFirstLead && b <= kLastLead && i + 1 < count) {
            const unsigned trail = p[i + 1];
            if (trail >= kFirstTrail && trail <= kLastTrail) {
                const char32_t c = Table().Row(b)[trail - kFirstTrail];
                if (c != 0) {
                    out->push_back(c);
                    ++i;
                    continue;
                }
            }
        }
        // Only this byte is used up, and the next is examined afresh: 0x81 0x20 gives '?' and then
        // a space.
        out->push_back(U'?');
    }
}

}  // namespace platform::d3dx
