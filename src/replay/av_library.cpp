/*
 * Opens the FFmpeg libraries and hands out one process-wide table of their functions.
 * load_av_library has to succeed before anything is called through av(), which returns the table
 * unchecked.
 */
#include "replay/av_library.h"

#include "core/shared_library.h"

namespace morvi {

namespace {

#define MORVI_AV_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

AvLibrary table;

Result<const AvLibrary*> open_av() {
  // In dependency order; the major versions are the headers' own.
  static const char* const names[] = {
      MORVI_AV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), MORVI_AV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
      MORVI_AV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), MORVI_AV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  // The same macro list declares the members of AvLibrary, so a function added there appears in
  // both.
  static const LibraryFunction functions[] = {MORVI_AV_FUNCTIONS(MORVI_LIBRARY_FUNCTION)};
  if (auto r = open_libraries(names, functions); !r) return fail("Encoder error: " + r.error());
  return &table;
}

}  // namespace

Result<const AvLibrary*> load_av_library() {
  // Initialised once, even with several threads calling; a failure is kept too and not retried.
  static const Result<const AvLibrary*> loaded = open_av();
  return loaded;
}

const AvLibrary& av() { return table; }

}  // namespace morvi
