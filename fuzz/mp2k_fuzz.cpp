// The sound-driver readers on any ROM and any work RAM: the signature and
// fallback scans, the state dump, and the shadow mixer syncing and mixing
// from whatever records the memory holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mp2k_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!gba::mp2k_exercise(data, size)) {
    std::abort();
  }
  return 0;
}
