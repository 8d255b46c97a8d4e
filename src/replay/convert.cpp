/*
 * Converts a packed BGRX picture to separate Y, U and V planes in integer arithmetic, two rows at
 * a time, because each chroma sample covers a 2 × 2 block.
 */
#include "replay/convert.h"

#include <cstddef>

namespace morvi {

void bgrx_to_i420(const std::uint8_t* src, int src_stride, int width, int height, std::uint8_t* y, int y_stride,
                  std::uint8_t* u, int u_stride, std::uint8_t* v, int v_stride) {
  // Plain loops over separate rows, written so the compiler vectorises them.
  for (int row = 0; row + 1 < height; row += 2) {
    const std::uint8_t* p0 = src + static_cast<std::ptrdiff_t>(row) * src_stride;
    const std::uint8_t* p1 = p0 + src_stride;
    std::uint8_t* y0 = y + static_cast<std::ptrdiff_t>(row) * y_stride;
    std::uint8_t* y1 = y0 + y_stride;
    std::uint8_t* uo = u + static_cast<std::ptrdiff_t>(row / 2) * u_stride;
    std::uint8_t* vo = v + static_cast<std::ptrdiff_t>(row / 2) * v_stride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* a = p0 + x * 4;
      const std::uint8_t* b = p1 + x * 4;
      // Weights are scaled by 256 and 128 rounds to nearest. White gives (220 * 255 + 128) >> 8 =
      // 219, plus 16 makes 235; black gives 16.
      y0[x] = static_cast<std::uint8_t>(((66 * a[2] + 129 * a[1] + 25 * a[0] + 128) >> 8) + 16);
      y1[x] = static_cast<std::uint8_t>(((66 * b[2] + 129 * b[1] + 25 * b[0] + 128) >> 8) + 16);
    }
    for (int x = 0; x < width / 2; ++x) {
      const std::uint8_t* a = p0 + x * 8;
      const std::uint8_t* b = p1 + x * 8;
      // These are sums of four pixels, not means; the extra division by four is in the shift by 10
      // instead of 8. The weights of each chroma sum to zero, so any grey gives exactly 128.
      const int bl = a[0] + a[4] + b[0] + b[4], gr = a[1] + a[5] + b[1] + b[5], rd = a[2] + a[6] + b[2] + b[6];
      uo[x] = static_cast<std::uint8_t>(((-38 * rd - 74 * gr + 112 * bl + 512) >> 10) + 128);
      vo[x] = static_cast<std::uint8_t>(((112 * rd - 94 * gr - 18 * bl + 512) >> 10) + 128);
    }
  }
}

}  // namespace morvi
