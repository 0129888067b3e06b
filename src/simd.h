// Inside the library: its SIMD helpers, in one place and under one guard, each fast path beside
// the plain one that gives the same result.
//
// BINIMG_SIMD_X86 is defined on x86-64 unless the build defines BINIMG_NO_SIMD (CMake's
// BINIMG_SIMD=OFF), which leaves every helper on its plain path and has_avx2() false: the tests
// then run the plain paths, and a compiler without the intrinsics still builds the library. SSE2
// is x86-64's baseline; AVX2 is asked of the CPU at run time (has_avx2()) and used only in
// functions compiled for it (__attribute__((target("avx2")))), which also sit under the guard.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && !defined(BINIMG_NO_SIMD)
#define BINIMG_SIMD_X86 1
#include <immintrin.h>
#endif

// The attribute of a function compiled for AVX-512 (has_avx512()), with 512-bit vectors
// preferred where the compiler would otherwise keep to 256 bits.
#ifdef BINIMG_SIMD_X86
#ifdef __clang__
#define BINIMG_TARGET_AVX512 \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"), min_vector_width(512)))
#else
#define BINIMG_TARGET_AVX512 \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")))
#endif
#endif

namespace binimg::simd {

// Whether the CPU runs AVX2; false without the x86 helpers.
inline bool has_avx2() noexcept {
#ifdef BINIMG_SIMD_X86
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Whether the CPU runs AVX-512's foundation and its byte, word, doubleword and vector-length
// parts (functions compiled for them take eight doubles or sixteen floats a register, and 32
// registers); false without the x86 helpers.
inline bool has_avx512() noexcept {
#ifdef BINIMG_SIMD_X86
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512dq") != 0;
#else
  return false;
#endif
}

// The pause of a spin-wait.
inline void pause() noexcept {
#ifdef BINIMG_SIMD_X86
  _mm_pause();
#endif
}

// Asks for the cache line at `address` before it is read.
inline void prefetch(const void* address) noexcept {
#ifdef BINIMG_SIMD_X86
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  static_cast<void>(address);
#endif
}

// The eight bytes from `bytes` as one word, the first in the lowest byte on little-endian CPUs.
inline std::uint64_t word_at(const std::uint8_t* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit i set where pixels[i] == value, for i below n (at most 64).
inline std::uint64_t equal_bits(const std::uint8_t* pixels, int n, std::uint8_t value) noexcept {
  std::uint64_t bits = 0;
  if (n == 64) {
#ifdef BINIMG_SIMD_X86
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (int i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
      const auto found =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
      bits |= static_cast<std::uint64_t>(found) << (16 * i);
    }
#else
    // Eight bytes a word: the high bit of each byte of `other` is set where the byte differs
    // from `value`; the multiplication gathers the eight high bits of its complement into the top
    // byte, pixel k at bit 56 + k, every partial product on a bit of its own. The gathering
    // assumes a little-endian word.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7f;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const std::uint64_t spread = std::uint64_t{0x0101010101010101} * value;
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t differ = word_at(pixels + 8 * w) ^ spread;
      const std::uint64_t other = (((differ & kLows) + kLows) | differ) & kHighs;
      const std::uint64_t equal = (other ^ kHighs) >> 7;
      bits |= ((equal * 0x0102040810204080) >> 56) << (8 * w);
    }
#endif
    return bits;
  }
  for (int i = 0; i < n; ++i) {
    bits |= static_cast<std::uint64_t>(pixels[i] == value) << i;
  }
  return bits;
}

// equal_bits for two values at once, in one read of the pixels.
inline void equal_bits(const std::uint8_t* pixels, int n, std::uint8_t first, std::uint8_t second,
                       std::uint64_t& first_bits, std::uint64_t& second_bits) noexcept {
#ifdef BINIMG_SIMD_X86
  if (n == 64) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(first));
    const __m128i b = _mm_set1_epi8(static_cast<char>(second));
    first_bits = 0;
    second_bits = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
      const auto found_a = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, a)));
      const auto found_b = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, b)));
      first_bits |= static_cast<std::uint64_t>(found_a) << (16 * i);
      second_bits |= static_cast<std::uint64_t>(found_b) << (16 * i);
    }
    return;
  }
#endif
  first_bits = equal_bits(pixels, n, first);
  second_bits = equal_bits(pixels, n, second);
}

// The first x in [x, end) where row[x] is 255, or end: the one search for the 255s in a run of
// pixels, passing over sixteen pixels at a time where none is 255.
inline int next_foreground(const std::uint8_t* row, int x, int end) noexcept {
#ifdef BINIMG_SIMD_X86
  const __m128i white = _mm_set1_epi8(-1);
  for (; end - x >= 16; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, white)));
    if (found != 0) {
      return x + std::countr_zero(found);
    }
  }
#endif
  while (x < end && row[x] != 0xff) {
    ++x;
  }
  return x;
}

// The first byte of [from, end) other than 0 and `seen` (seen 0: the first non-zero one), or end,
// sixteen bytes at a time.
inline const std::uint8_t* first_other(const std::uint8_t* from, const std::uint8_t* end,
                                       std::uint8_t seen) noexcept {
#ifdef BINIMG_SIMD_X86
  const __m128i zero = _mm_setzero_si128();
  const __m128i value = _mm_set1_epi8(static_cast<char>(seen));
  for (; end - from >= 16; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, value));
    const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(allowed)) & 0xffffU;
    if (other != 0) {
      return from + std::countr_zero(other);
    }
  }
#endif
  while (from < end && (*from == 0 || *from == seen)) {
    ++from;
  }
  return from;
}

// out[i] = in[i] == value ? if_equal : otherwise for i below n, sixteen at a time; out may be in.
inline void select_bytes(const std::uint8_t* in, std::uint8_t* out, int n, std::uint8_t value,
                         std::uint8_t if_equal, std::uint8_t otherwise) noexcept {
  int i = 0;
#ifdef BINIMG_SIMD_X86
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  const __m128i equal_value = _mm_set1_epi8(static_cast<char>(if_equal));
  const __m128i other_value = _mm_set1_epi8(static_cast<char>(otherwise));
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i equal = _mm_cmpeq_epi8(v, wanted);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_or_si128(_mm_and_si128(equal, equal_value), _mm_andnot_si128(equal, other_value)));
  }
#endif
  for (; i < n; ++i) {
    out[i] = in[i] == value ? if_equal : otherwise;
  }
}

}  // namespace binimg::simd
