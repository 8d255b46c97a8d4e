/*
 * Loads libraries with dlopen and fills a table of function pointers from them, stopping at the
 * first failure.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace morvi {

Result<void> open_libraries(std::span<const char* const> sonames, std::span<const LibraryFunction> functions) {
  std::vector<void*> handles;
  for (const char* name : sonames) {
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = dlerror();
      return fail(why ? why : std::string(name) + ": cannot be opened");
    }
    handles.push_back(h);
  }
  // Slots are filled one by one, so a missing name leaves the earlier ones set; callers must go by
  // the result, not by a slot.
  for (const LibraryFunction& f : functions) {
    void* address = nullptr;
    for (void* h : handles)
      if ((address = dlsym(h, f.name))) break;
    if (!address) return fail(std::string(sonames.empty() ? "" : sonames.front()) + " lacks " + f.name);
    *f.slot = address;
  }
  return {};
}

}  // namespace morvi
