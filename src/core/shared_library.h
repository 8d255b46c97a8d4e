#pragma once
// Shared libraries opened when first needed rather than at program start,
// for the large ones that the first window does not need: each is loaded,
// with everything it depends on, only by the code that calls it.
#include <span>

#include "core/result.h"

namespace morvi {

struct LibraryFunction {
  const char* name;
  void** slot;  // where its address goes
};

// Opens the libraries in order (each stays for the rest of the process) and
// fills every slot from the first of them that has the name. The loader's
// error when one can't be opened, or the name a library lacks.
Result<void> open_libraries(std::span<const char* const> sonames, std::span<const LibraryFunction> functions);

// One member of a table of function pointers: `name`, typed as the
// function the headers declare.
#define MORVI_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;

// One entry of a LibraryFunction list: the member `name` of a table of
// function pointers called `table` where the list is written.
#define MORVI_LIBRARY_FUNCTION(name) {#name, reinterpret_cast<void**>(&table.name)},

}  // namespace morvi
