#pragma once
// The colour conversion of every recorded frame, kept apart so it can be
// built for speed: it runs sixty times a second on full-size pictures.
#include <cstdint>

namespace morvi {

// BGRX pixels to planar 4:2:0 YCbCr, BT.601 coefficients, limited range
// (the encoder's stream is tagged so). Width and height must be even; each
// chroma sample is the mean of its 2 × 2 block.
void bgrx_to_i420(const std::uint8_t* src, int src_stride, int width, int height, std::uint8_t* y, int y_stride,
                  std::uint8_t* u, int u_stride, std::uint8_t* v, int v_stride);

}  // namespace morvi
