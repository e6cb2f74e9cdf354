#include "download/crc16.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVREL_CRC_CLMUL 1
#include <cstring>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t POLY = 0x1021; // x^16 + x^12 + x^5 + 1, the x^16 left out

uint16_t crc16_table[256];
// crc_step_table[k][b]: the table entry of byte b followed by k zero bytes,
// so that four bytes are folded into the CRC in one step with the same
// result as four steps of the byte-wise rule.
uint16_t crc_step_table[4][256];
bool crc_table_ready = false;

#ifdef TAVREL_CRC_CLMUL
// Constants of the carry-less multiplication form, derived from the
// polynomial when the tables are built.
struct ClmulConstants {
    uint64_t x192; // x^192 mod P: folds the high half of a 128-bit block on
    uint64_t x128; // x^128 mod P: folds the low half
    uint64_t x80;  // x^80 mod P: brings the last block down to 80 bits
    uint64_t mu;   // floor(x^80 / P) without its x^64 term (Barrett reduction)
} clmul_k;
bool clmul_usable = false;

// x^n mod P, by shifting one bit at a time.
uint64_t x_power_mod(int n) {
    uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000 | POLY;
    }
    return r;
}

// floor(x^80 / P) by long division, one bit of x^80 at a time; its x^64 term
// is left out.
uint64_t barrett_mu() {
    uint32_t rest = 0;
    uint64_t q = 0;
    for (int bit = 80; bit >= 0; --bit) {
        rest = (rest << 1) | (bit == 80 ? 1u : 0u);
        if (rest & 0x10000) {
            rest ^= 0x10000 | POLY;
            if (bit < 64) q |= uint64_t{1} << bit;
        }
    }
    return q;
}

void build_clmul_constants() {
    clmul_k = ClmulConstants{x_power_mod(192), x_power_mod(128), x_power_mod(80), barrett_mu()};
    __builtin_cpu_init();
    clmul_usable = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint64_t load_big_endian(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return __builtin_bswap64(v);
}

// The 16 bytes at `at` as a polynomial, the first byte highest.
__attribute__((target("pclmul,sse4.1"))) __m128i load_block(const uint8_t* at) {
    return _mm_set_epi64x(static_cast<long long>(load_big_endian(at)),
                          static_cast<long long>(load_big_endian(at + 8)));
}

__attribute__((target("pclmul,sse4.1"))) uint64_t clmul_low(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                             _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00)));
}

__attribute__((target("pclmul,sse4.1"))) uint64_t clmul_high(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>(
        _mm_extract_epi64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                               _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00),
                          1));
}

// The message is taken 16 bytes at a time as a 128-bit polynomial X; each
// next block D gives X * x^128 + D, kept below 128 bits by replacing x^192
// and x^128 with their remainders. Leading zero bytes leave this CRC
// unchanged, so a length that is no multiple of 16 is padded in front. At the
// end X * x^16 mod P is the CRC: X is brought down to 80 bits and reduced
// with Barrett's method.
__attribute__((target("pclmul,sse4.1"))) uint16_t crc16_clmul_blocks(const uint8_t* bytes,
                                                                     size_t length) {
    size_t head = length % 16;
    uint8_t first[16] = {0};
    if (head == 0) head = 16;
    std::memcpy(first + 16 - head, bytes, head);
    __m128i x = load_block(first);
    const __m128i fold =
        _mm_set_epi64x(static_cast<long long>(clmul_k.x192), static_cast<long long>(clmul_k.x128));
    for (size_t at = head; at < length; at += 16)
        x = _mm_xor_si128(
            _mm_xor_si128(_mm_clmulepi64_si128(x, fold, 0x11), _mm_clmulepi64_si128(x, fold, 0x00)),
            load_block(bytes + at));
    const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(x, 1));
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
    // A = high * x^80 + low * x^16, below x^80, as top16 * x^64 + a.
    uint64_t a = clmul_low(high, clmul_k.x80) ^ (low << 16);
    uint64_t top16 = clmul_high(high, clmul_k.x80) ^ (low >> 48);
    // Quotient q = floor(A / P) = floor(floor(A / x^16) * mu / x^64).
    uint64_t a16 = (a >> 16) | (top16 << 48);
    uint64_t q = a16 ^ clmul_high(a16, clmul_k.mu);
    return static_cast<uint16_t>((a ^ clmul_low(q, POLY)) & 0xFFFF);
}
#endif

} // namespace

void build_crc_table() {
    if (crc_table_ready) return;
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = 0;
        uint16_t d = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((crc ^ d) & 0x8000)
                crc = static_cast<uint16_t>((crc << 1) ^ POLY);
            else
                crc = static_cast<uint16_t>(crc << 1);
            d = static_cast<uint16_t>(d << 1);
        }
        crc16_table[i] = crc;
    }
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = crc16_table[i];
        crc_step_table[0][i] = crc;
        for (int k = 1; k < 4; ++k) {
            crc = static_cast<uint16_t>(crc16_table[crc >> 8] ^ (crc << 8));
            crc_step_table[k][i] = crc;
        }
    }
#ifdef TAVREL_CRC_CLMUL
    build_clmul_constants();
#endif
    crc_table_ready = true;
}

uint16_t crc16_by_table(const uint8_t* bytes, size_t length) {
    build_crc_table();
    uint16_t crc = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        crc = static_cast<uint16_t>(crc_step_table[3][((crc >> 8) ^ bytes[i]) & 0xFF] ^
                                    crc_step_table[2][(crc ^ bytes[i + 1]) & 0xFF] ^
                                    crc_step_table[1][bytes[i + 2]] ^
                                    crc_step_table[0][bytes[i + 3]]);
    }
    for (; i < length; ++i)
        crc = static_cast<uint16_t>(crc16_table[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

bool crc16_clmul_available() {
    build_crc_table();
#ifdef TAVREL_CRC_CLMUL
    return clmul_usable;
#else
    return false;
#endif
}

uint16_t crc16_by_clmul(const uint8_t* bytes, size_t length) {
    if (length == 0) return 0;
#ifdef TAVREL_CRC_CLMUL
    if (crc16_clmul_available()) return crc16_clmul_blocks(bytes, length);
#endif
    return crc16_by_table(bytes, length);
}

uint16_t crc16(const uint8_t* bytes, size_t length) {
    // The carry-less multiplication needs no tables: a packet's CRC then
    // costs a few dozen instructions and no cache lines of table, which
    // matters when terminal and controller take turns on one CPU.
    if (length >= 16 && crc16_clmul_available()) return crc16_by_clmul(bytes, length);
    return crc16_by_table(bytes, length);
}
