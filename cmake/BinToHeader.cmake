# Turns a binary file into a C++ header holding it as a byte array.
# Usage: cmake -DBIN=in.bin -DHDR=out.hpp -DSYMBOL=name -P BinToHeader.cmake
file(READ "${BIN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${HDR}" "#pragma once\n// Generated from ${BIN}.\n#include <array>\n#include <cstdint>\n\n"
  "inline constexpr std::array<std::uint8_t, ${byte_count}> ${SYMBOL} = {${bytes}};\n")
