/*
 * Builds WAV files byte by byte and checks what parse_wav reads from them: rate, channels, and the
 * offset and length of the samples. wav() joins a RIFF header and chunks, fmt() makes the format
 * body, and chunk() can declare a false size. A last test hands sounds to the platform and needs
 * only that the calls return.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/x11/sound.h"
#include "platform/x11/x11_platform.h"

namespace morvi {
namespace {

using x11::parse_wav;
using x11::WavInfo;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t declared = UINT32_MAX) {
  b.insert(b.end(), id, id + 4);
  put32(b, declared == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : declared);
  b.insert(b.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets; the pad byte is not counted in the chunk's size.
  if (body.size() & 1) b.push_back(0);
}
Bytes fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes f;
  put16(f, tag);
  put16(f, channels);
  put32(f, rate);
  // Bytes per second: 44100 * 1 * 16 / 8 = 88200.
  put32(f, rate * channels * bits / 8);
  put16(f, static_cast<std::uint16_t>(channels * bits / 8));
  put16(f, bits);
  return f;
}
Bytes wav(std::initializer_list<std::pair<const char*, Bytes>> chunks) {
  // The RIFF size stays 0, so the parses below succeed only if that field is not relied on.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (auto& [id, body] : chunks) chunk(b, id, body);
  return b;
}

TEST(X11Sound, ParsesPcmWaveFilesAndRefusesOthers) {
  // Offsets: 12 header + 24 format chunk + 8 data header = 44. A LIST chunk of 3 bytes adds 8 + 3
  // + 1 pad, giving 56; there 202 bytes hold 50 whole 4-byte frames, hence 200.
  Bytes samples(200, 1);
  // A plain mono file, as the chime is built.
  EXPECT_EQ(parse_wav(wav({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", samples}})), (WavInfo{44100, 1, 44, 200}));
  // An odd-sized chunk before the data is padded; stereo keeps whole frames.
  EXPECT_EQ(parse_wav(wav({{"fmt ", fmt(1, 2, 48000, 16)}, {"LIST", Bytes(3, 'x')}, {"data", Bytes(202, 0)}})),
            (WavInfo{48000, 2, 56, 200}));
  // A data chunk cut short plays what is there.
  Bytes cut = wav({{"fmt ", fmt(1, 1, 22050, 16)}});
  chunk(cut, "data", Bytes(10, 0), 1000);
  EXPECT_EQ(parse_wav(cut), (WavInfo{22050, 1, 44, 10}));

  // Refused in turn: no bytes, a bare tag, no format, 8 bits, format tag 3, no channels, no data
  // chunk, empty data, and a format body of 8 bytes.
  for (const Bytes& bad :
       {Bytes{}, Bytes{'R', 'I', 'F', 'F'}, wav({{"data", samples}}),
        wav({{"fmt ", fmt(1, 1, 44100, 8)}, {"data", samples}}),
        wav({{"fmt ", fmt(3, 1, 44100, 16)}, {"data", samples}}),
        wav({{"fmt ", fmt(1, 0, 44100, 16)}, {"data", samples}}), wav({{"fmt ", fmt(1, 1, 44100, 16)}}),
        wav({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", {}}}), wav({{"fmt ", Bytes(8, 0)}, {"data", samples}})})
    EXPECT_FALSE(parse_wav(bad).has_value()) << bad.size();
}

TEST(X11Sound, PlayingNeverBlocksOrFailsLoudly) {
  auto platform = make_x11_platform(nullptr);
  platform->play_wav({});
  platform->play_wav(wav({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", Bytes(88200, 0)}}));  // one second
}

}  // namespace
}  // namespace morvi
