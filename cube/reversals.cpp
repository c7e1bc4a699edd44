#include "reversals.h"

namespace {

constexpr std::array<std::uint16_t, 1 << 16> every_reversal()
{
    std::array<std::uint16_t, 1 << 16> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        const Reversals r = reversals_by_doubling(i & 0xFF, i >> 8);
        table[i] = static_cast<std::uint16_t>(r.reversedAt | static_cast<unsigned>(r.reversedAfter) << 15);
    }
    return table;
}

}  // namespace

// Worked out by the compiler: read-only data, no start-up work.
constinit const std::array<std::uint16_t, 1 << 16> kReversals = every_reversal();
