#pragma once
// The interrupt and software-interrupt logs written out as CSV at the end
// of a run (VELMORA_IRQ_LOG, VELMORA_SWI_LOG).

#include <cstddef>
#include <optional>
#include <string>

namespace velmora {

// Each returns the rows written, or nothing when the file could not be.
std::optional<std::size_t> irq_log_csv(const std::string& path);
std::optional<std::size_t> swi_log_csv(const std::string& path);

} // namespace velmora
