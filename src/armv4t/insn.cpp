/*
 * Turns an instruction kind into its trace text through a table in enumerator order; a value out
 * of range reads as UND.
 */
#include "armv4t/insn.hpp"

namespace armv4t {

const char* insn_mnemonic(InsnKind kind) {
  static constexpr const char* kNames[] = {
      "UND",   "and",  "eor", "sub",  "rsb",   "add",   "adc",   "sbc",   "rsc",   "tst", "teq",
      "cmp",   "cmn",  "orr", "mov",  "bic",   "mvn",   "b",     "bl",    "bx",    "blx", "bl.hi",
      "bl.lo", "ldr",  "str", "ldrb", "strb",  "ldrh",  "strh",  "ldrsb", "ldrsh", "ldm", "stm",
      "swp",   "swpb", "mul", "mla",  "umull", "umlal", "smull", "smlal", "swi",   "mrs", "msr"};
  // Catches a missing name but not a misplaced one, so keep both lists in step.
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(InsnKind::Count));
  const auto index = static_cast<std::size_t>(kind);
  return index < static_cast<std::size_t>(InsnKind::Count) ? kNames[index] : "UND";
}

} // namespace armv4t
