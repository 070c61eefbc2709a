// The seeded shuffle of the case list and the hash it is built on.
#include "caserun/run/shuffle.hpp"

#include <bit>
#include <utility>

namespace caserun {
namespace {

// Hashes the whole name list into one number, then draws each swap of a Fisher-Yates shuffle from
// a hash of the running state and that number. The order thus depends on the seed, the names and
// their sequence, so renaming or moving one case can reorder the rest. Words are read and written
// little-endian by shifts, so the machine's byte order has no effect.
struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL;  // the zero key leaves the constants as they are
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t load_le(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

void append_le(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
    SipState s;
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) s.absorb(load_le(bytes.data() + i, 8));
    // The top byte holds the length modulo 256, the lower ones the 0 to 7 bytes left over: a
    // 10-byte input ends with 10 << 56 combined with its last two bytes. An input of whole words
    // still absorbs this word.
    const std::uint64_t last = (std::uint64_t{bytes.size()} << 56) | load_le(bytes.data() + full, bytes.size() - full);
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::vector<std::size_t> shuffled_order(std::span<const std::string_view> names, std::uint64_t seed) {
    std::vector<std::uint8_t> hashed;
    append_le(hashed, names.size());
    for (const std::string_view name : names) {
        append_le(hashed, 2);
        hashed.insert(hashed.end(), name.begin(), name.end());
        // Marks the end of the name, so the lists "ab", "c" and "a", "bc" hash different bytes.
        // Changing this framing changes the order a seed gives.
        hashed.push_back(0xFF);
        append_le(hashed, 0);
    }
    const std::uint64_t names_hash = siphash13(hashed);

    const std::size_t n = names.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::uint8_t> block;
        append_le(block, state);
        append_le(block, names_hash);
        state = siphash13(block);
        // j lies between i and n - 1, so places before i stay settled. With n = 5, i = 2 and a
        // state of 7, j is 2 + 7 % 3 = 3.
        const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        if (i != j) std::swap(order[i], order[j]);
    }
    return order;
}

std::vector<std::size_t> shuffled_order(const std::vector<CaseEntry>& entries, std::uint64_t seed) {
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const CaseEntry& entry : entries) names.push_back(entry.desc.name);
    return shuffled_order(names, seed);
}

void shuffle_cases(std::vector<CaseEntry>& entries, std::uint64_t seed) {
    std::vector<CaseEntry> shuffled;
    shuffled.reserve(entries.size());
    // The order is complete before the first entry is moved from, and it names each index once.
    for (const std::size_t index : shuffled_order(entries, seed)) shuffled.push_back(std::move(entries[index]));
    entries = std::move(shuffled);
}

}  // namespace caserun
