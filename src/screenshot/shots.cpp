#include "screenshot/shots.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "core/files.h"
#include "core/media_files.h"

namespace morvi {
namespace {

// Also the size of the arrays in make_thumbnail, so it has to stay a compile-time constant.
constexpr std::uint32_t kThumbWidth = 360;

template <typename T>
void put_optional(OrderedJson& j, const char* key, const std::optional<T>& v) {
  if (v)
    j[key] = *v;
  else
    j[key] = nullptr;
}

// A sidecar field: absent and null are "unknown"; anything but the right
// type spoils the whole sidecar.
bool read_text(const Json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// -1 and 5.0 are not unsigned numbers and are refused. The value is read as 64 bits first, so
// 4294967296 is refused too instead of wrapping to 0.
bool read_u32(const Json& j, const char* key, std::optional<std::uint32_t>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_unsigned()) return false;
  const auto v = it->get<std::uint64_t>();
  if (v > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

Meta meta_from_game(const GameState& g, std::uint32_t width, std::uint32_t height) {
  Meta m;
  m.zone = g.zone_name ? g.zone_name : g.zone;
  m.zone_level = g.zone_level;
  m.char_name = g.char_name;
  m.char_class = g.char_class;
  m.char_level = g.char_level;
  m.width = width;
  m.height = height;
  return m;
}

// By default dump throws on invalid UTF-8; the replace handler puts U+FFFD in place of the bad
// bytes, so an odd zone or character name cannot stop the save.
std::string meta_json(const Meta& m) {
  OrderedJson j = OrderedJson::object();
  put_optional(j, "zone", m.zone);
  put_optional(j, "zone_level", m.zone_level);
  put_optional(j, "char_name", m.char_name);
  put_optional(j, "char_class", m.char_class);
  put_optional(j, "char_level", m.char_level);
  j["width"] = m.width;
  j["height"] = m.height;
  // Texts from the log may hold any bytes; they are kept, not refused.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Meta> parse_meta(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  // The parser by itself would quietly keep one of two equal keys, so the repeat has to be caught
  // while parsing: {"width":1,"width":2} is refused. Depth 1 is the outer object; keys further in
  // are not compared. Returning true keeps every value.
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  // The last argument turns exceptions off: broken or empty text comes back as a discarded value.
  Json j = Json::parse(text.begin(), text.end(), watch, false);
  if (j.is_discarded() || !j.is_object() || repeated) return std::nullopt;
  Meta m;
  // Read into optionals because read_u32 also accepts a missing or null key, which Meta's plain
  // numbers could not tell from 0.
  std::optional<std::uint32_t> width, height;
  if (!read_text(j, "zone", m.zone) || !read_u32(j, "zone_level", m.zone_level) ||
      !read_text(j, "char_name", m.char_name) || !read_text(j, "char_class", m.char_class) ||
      !read_u32(j, "char_level", m.char_level) || !read_u32(j, "width", width) || !read_u32(j, "height", height))
    return std::nullopt;
  if (!width || !height) return std::nullopt;
  m.width = *width;
  m.height = *height;
  return m;
}

OrderedJson shot_entry_json(const ShotEntry& e) {
  OrderedJson j = OrderedJson::object();
  j["name"] = e.name;
  j["taken"] = e.taken;
  j["bytes"] = e.bytes;
  put_optional(j, "zone", e.meta.zone);
  put_optional(j, "zone_level", e.meta.zone_level);
  put_optional(j, "char_name", e.meta.char_name);
  put_optional(j, "char_class", e.meta.char_class);
  put_optional(j, "char_level", e.meta.char_level);
  j["width"] = e.meta.width;
  j["height"] = e.meta.height;
  if (e.error) j["error"] = *e.error;
  return j;
}

Result<std::vector<ShotEntry>> list_shots(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return fail(ec.message());
  std::vector<ShotEntry> out;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    const std::string file = it->path().filename().string();
    if (!file.ends_with(".png") || file.ends_with(".thumb.png")) continue;
    const std::string name = file.substr(0, file.size() - 4);
    if (!is_valid_media_name(name)) continue;
    ShotEntry e;
    e.name = name;
    e.taken = media_taken(name);
    // A link, a FIFO or a huge file under a picture's name is listed with
    // the reason, so the page can say so beside the others; a folder is not
    // a picture at all.
    auto size = user_file_size(it->path(), kMaxPictureBytes);
    if (!size) {
      std::error_code type_ec;
      if (size.error() == os_error_text(ENOENT) || it->is_directory(type_ec)) continue;
      e.error = size.error();
    } else {
      e.bytes = *size;
      if (auto text = read_user_file(dir / (name + ".json"), kMaxSidecarBytes))
        if (auto m = parse_meta(*text)) e.meta = std::move(*m);
    }
    out.push_back(std::move(e));
  }
  // Newest first: the names start with the time; a collision suffix sorts
  // before its bare stamp.
  std::sort(out.begin(), out.end(), [](const ShotEntry& a, const ShotEntry& b) { return a.name > b.name; });
  return out;
}

// `px` must hold width * height * 4 bytes. Blue comes first in the source, so bytes 2, 1, 0 become
// red, green, blue, and the fourth is dropped.
RgbImage bgrx_to_rgb(const std::uint8_t* px, std::uint32_t width, std::uint32_t height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  const std::size_t n = std::size_t{width} * height;
  out.rgb.resize(n * 3);
  std::uint8_t* o = out.rgb.data();
  for (std::size_t i = 0; i < n; ++i, px += 4, o += 3) {
    o[0] = px[2];
    o[1] = px[1];
    o[2] = px[0];
  }
  return out;
}

RgbImage make_thumbnail(const RgbImage& pic) {
  const std::uint64_t W = pic.width, H = pic.height;
  // Narrow pictures are returned unchanged, never enlarged.
  if (W <= kThumbWidth) return pic;
  // 1920 x 1080 gives 1080 * 360 / 1920 = 202 rows, rounded down. A 2000 x 3 strip would give 0,
  // hence the minimum of 1.
  const auto TH = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, H * kThumbWidth / W));
  RgbImage t;
  t.width = kThumbWidth;
  t.height = TH;
  t.rgb.resize(std::size_t{kThumbWidth} * TH * 3);
  std::array<std::uint32_t, kThumbWidth + 1> xs{};  // column box bounds
  std::array<std::uint32_t, kThumbWidth> x_end{};
  // Each box ends where the next begins, so every source column counts once. At 500 wide, the
  // first three boxes are columns 0 to 1, 1 to 2 and 2 to 4, ends excluded. The minimum of one
  // column keeps the divisor below from being 0.
  for (std::uint32_t tx = 0; tx < kThumbWidth; ++tx) {
    xs[tx] = static_cast<std::uint32_t>(tx * W / kThumbWidth);
    x_end[tx] = std::max<std::uint32_t>(xs[tx] + 1, static_cast<std::uint32_t>((tx + 1) * W / kThumbWidth));
  }
  std::array<std::uint32_t, kThumbWidth * 3> sums{};
  for (std::uint32_t ty = 0; ty < TH; ++ty) {
    // The same split for rows: 1080 into 202 gives rows 0 to 5, then 5 to 10, ends excluded.
    const auto y0 = static_cast<std::uint32_t>(ty * H / TH);
    const auto y1 = std::max<std::uint32_t>(y0 + 1, static_cast<std::uint32_t>((ty + 1) * H / TH));
    // The totals belong to one thumbnail row; without the reset the rows above would leak into it.
    sums.fill(0);
    // Source rows are read one after another in memory order, each adding its share to all 360
    // boxes.
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = pic.rgb.data() + std::size_t{y} * W * 3;
      for (std::uint32_t tx = 0; tx < kThumbWidth; ++tx) {
        std::uint32_t r = 0, g = 0, b = 0;
        for (std::uint32_t x = xs[tx]; x < x_end[tx]; ++x) {
          r += row[x * 3];
          g += row[x * 3 + 1];
          b += row[x * 3 + 2];
        }
        sums[tx * 3] += r;
        sums[tx * 3 + 1] += g;
        sums[tx * 3 + 2] += b;
      }
    }
    std::uint8_t* out = t.rgb.data() + std::size_t{ty} * kThumbWidth * 3;
    for (std::uint32_t tx = 0; tx < kThumbWidth; ++tx) {
      // The first box of a 1920 x 1080 picture has 5 * 5 = 25 pixels; a red total of 5020 gives
      // 200.8, stored as 200. A mean of bytes is at most 255, so the cast fits.
      const std::uint32_t count = (x_end[tx] - xs[tx]) * (y1 - y0);
      for (int c = 0; c < 3; ++c) out[tx * 3 + c] = static_cast<std::uint8_t>(sums[tx * 3 + c] / count);
    }
  }
  return t;
}

std::string base64(const std::uint8_t* data, std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < n because n - 2 would wrap around for 0 or 1 bytes.
  for (; i + 2 < n; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left, and the missing ones count as zero bits. A single 0xFF gives
  // "/w==", two of them "//8=".
  if (i < n) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (i + 1 < n) v |= std::uint32_t{data[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> png_data_url(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto bytes = read_user_file(path, max_bytes);
  if (!bytes) return fail(bytes.error());
  return "data:image/png;base64," + base64(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
}

}  // namespace morvi
