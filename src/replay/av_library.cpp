#include "replay/av_library.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>

namespace morvi {

namespace {

#define MORVI_AV_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

AvLibrary table;

Result<const AvLibrary*> open_libraries() {
  // In dependency order, each kept for the rest of the process.
  const char* const names[] = {
      MORVI_AV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), MORVI_AV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
      MORVI_AV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), MORVI_AV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  void* handles[std::size(names)] = {};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      return fail(std::string("Encoder error: ") + (why ? why : names[i]));
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* h : handles)
      if (void* p = dlsym(h, name)) return p;
    return nullptr;
  };
#define MORVI_AV_FIND(name)                                                            \
  table.name = reinterpret_cast<decltype(table.name)>(find(#name));                    \
  if (!table.name) return fail("Encoder error: the FFmpeg libraries lack " #name);
  MORVI_AV_FUNCTIONS(MORVI_AV_FIND)
#undef MORVI_AV_FIND
  return &table;
}

}  // namespace

Result<const AvLibrary*> load_av_library() {
  static const Result<const AvLibrary*> loaded = open_libraries();
  return loaded;
}

const AvLibrary& av() { return table; }

}  // namespace morvi
