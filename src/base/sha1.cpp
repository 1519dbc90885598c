/*
 * Computes SHA-1 digests as lower-case hex, for plain data and for git blobs. Input passes through
 * update into a 64-byte block, and process folds each full block into h_. hex then pads the rest
 * and prints h_. Since padding changes the block and state, an object serves one digest: any
 * number of update calls, then hex once.
 */
#include "base/sha1.h"

#include <array>
#include <cstdint>

namespace caplume::base {

namespace {

class Sha1 {
  public:
    // used_ is below 64 between calls, so data may arrive in pieces of any size and hex has room
    // for its first padding byte.
    void update(std::string_view data) {
        for (unsigned char c : data) {
            block_[used_++] = c;
            if (used_ == 64) {
                process();
                used_ = 0;
            }
        }
        length_ += data.size();
    }

    std::string hex() {
        uint64_t bits = length_ * 8;
        block_[used_++] = 0x80;
        // The last 8 bytes are reserved for the length. With 55 bytes of data used_ is 56 here and
        // one block suffices; with 56 it is 57, so this block is zero-filled and another follows.
        if (used_ > 56) {
            while (used_ < 64) block_[used_++] = 0;
            process();
            used_ = 0;
        }
        while (used_ < 56) block_[used_++] = 0;
        // Big-endian bit count: for "abc" seven zero bytes, then 24.
        for (int i = 7; i >= 0; --i) block_[used_++] = static_cast<unsigned char>(bits >> (8 * i));
        process();
        static const char* const kDigits = "0123456789abcdef";
        std::string out;
        for (uint32_t word : h_)
            for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(word >> shift) & 0xf];
        return out;
    }

  private:
    // n must be 1 to 31, as a shift by 32 is undefined.
    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void process() {
        std::array<uint32_t, 80> w{};
        // Widened before shifting, because a byte promoted to signed int could overflow at << 24.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 |
                   uint32_t{block_[4 * i + 2]} << 8 | uint32_t{block_[4 * i + 3]};
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5a827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            uint32_t t = rotl(a, 5) + f + e + k + w[i];
            // Shifted from e backwards so that each value is read before it is overwritten.
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
    }

    std::array<uint32_t, 5> h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    std::array<unsigned char, 64> block_{};
    size_t used_ = 0;
    uint64_t length_ = 0;
};

}  // namespace

std::string sha1_hex(std::string_view data) {
    Sha1 s;
    s.update(data);
    return s.hex();
}

std::string git_blob_sha1(std::string_view content) {
    Sha1 s;
    std::string header = "blob " + std::to_string(content.size());
    s.update(header);
    // The explicit length keeps the NUL; from "\0" alone the view would be empty.
    s.update(std::string_view("\0", 1));
    s.update(content);
    return s.hex();
}

}  // namespace caplume::base
