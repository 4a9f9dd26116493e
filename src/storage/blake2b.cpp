/*
 * Computes BLAKE2b digests of data held in memory as one piece. Blake2b cuts the data into
 * 128-byte blocks, with the padded key as a block in front, and State mixes one after the other
 * into eight 64-bit words from which the digest is read. The byte count must be raised before each
 * block is compressed, and the final block alone carries the `last` flag. Blake2bHex spells out
 * the same digest in hexadecimal.
 */
#include "storage/blake2b.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::array<std::uint64_t, 8> IV = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Each row is the order in which one round takes the 16 message words; the last two rows repeat
// the first two.
constexpr std::uint8_t Sigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

constexpr std::size_t BlockSize = 128;

// `n` must be 1 to 63, as a shift by 64 is undefined.
std::uint64_t RotateRight(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

std::uint64_t LittleEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Starting at byte 7 leaves p[0] lowest, whatever the machine's byte order: 01 02 and six
    // zeros give 0x0201.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

class State {
public:
    State(std::size_t digestSize, std::size_t keySize) : h(IV) {
        // Both lengths enter the start value, so a short digest is not the beginning of a longer
        // one. A 32-byte digest with a 16-byte key XORs in 0x01011020.
        h[0] ^= 0x01010000ULL ^ (static_cast<std::uint64_t>(keySize) << 8) ^ digestSize;
    }

    // `block` holds BlockSize bytes; `counted` is every byte taken so far,
    // this block's included.
    void Compress(const std::uint8_t* block, std::uint64_t counted, bool last) {
        std::uint64_t m[16];
        for (int i = 0; i < 16; ++i) m[i] = LittleEndian64(block + 8 * i);
        std::uint64_t v[16];
        for (int i = 0; i < 8; ++i) v[i] = h[i], v[i + 8] = IV[i];
        v[12] ^= counted; // the high word of the count stays 0 below 2^64 bytes
        // Sets the final block apart from an equal block in mid-message.
        if (last) v[14] = ~v[14];
        auto g = [&v](int a, int b, int c, int d, std::uint64_t x, std::uint64_t y) {
            v[a] = v[a] + v[b] + x;
            v[d] = RotateRight(v[d] ^ v[a], 32);
            v[c] = v[c] + v[d];
            v[b] = RotateRight(v[b] ^ v[c], 24);
            v[a] = v[a] + v[b] + y;
            v[d] = RotateRight(v[d] ^ v[a], 16);
            v[c] = v[c] + v[d];
            v[b] = RotateRight(v[b] ^ v[c], 63);
        };
        for (const auto& s : Sigma) {
            // Seen as a 4 by 4 square, `v` is mixed by columns in these four calls and by
            // diagonals in the next four.
            g(0, 4, 8, 12, m[s[0]], m[s[1]]);
            g(1, 5, 9, 13, m[s[2]], m[s[3]]);
            g(2, 6, 10, 14, m[s[4]], m[s[5]]);
            g(3, 7, 11, 15, m[s[6]], m[s[7]]);
            g(0, 5, 10, 15, m[s[8]], m[s[9]]);
            g(1, 6, 11, 12, m[s[10]], m[s[11]]);
            g(2, 7, 8, 13, m[s[12]], m[s[13]]);
            g(3, 4, 9, 14, m[s[14]], m[s[15]]);
        }
        for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
    }

    std::string Digest(std::size_t size) const {
        std::string out(size, '\0');
        // Takes each word from its low byte up: byte 9 is bits 8 to 15 of h[1].
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(h[i / 8] >> (8 * (i % 8)));
        return out;
    }

private:
    std::array<std::uint64_t, 8> h;
};

} // namespace

std::string Blake2b(std::string_view data, std::size_t digestSize, std::string_view key) {
    if (digestSize < 1 || digestSize > 64 || key.size() > 64)
        throw std::invalid_argument("BLAKE2b takes digests of 1 to 64 bytes and keys of up to 64");
    State state(digestSize, key.size());
    std::uint8_t block[BlockSize] = {};
    std::uint64_t counted = 0;
    const bool keyed = !key.empty();
    if (keyed) {
        std::memcpy(block, key.data(), key.size());
        // The key fills a whole block with its zero padding, so a 5-byte key also counts as 128.
        counted = BlockSize;
        // The key's block is the last only when there is nothing else.
        state.Compress(block, counted, data.empty());
        if (data.empty()) return state.Digest(digestSize);
    }
    std::size_t at = 0;
    // Every whole block but the last.
    while (data.size() - at > BlockSize) {
        counted += BlockSize;
        state.Compress(reinterpret_cast<const std::uint8_t*>(data.data() + at), counted, false);
        at += BlockSize;
    }
    // Clears what the key left behind and pads the rest with zeros. Of 300 bytes, 44 remain here
    // and the count ends at 300, without the padding; empty data without a key gives one zero
    // block with count 0.
    std::memset(block, 0, BlockSize);
    std::memcpy(block, data.data() + at, data.size() - at);
    counted += data.size() - at;
    state.Compress(block, counted, true);
    return state.Digest(digestSize);
}

std::string Blake2bHex(std::string_view data, std::size_t digestSize, std::string_view key) {
    static const char digits[] = "0123456789abcdef";
    const std::string raw = Blake2b(data, digestSize, key);
    std::string out;
    out.reserve(2 * raw.size());
    for (const char c : raw) {
        // A plain char may be negative, which would give an index outside `digits`.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
