# Turns a binary file into a C++ header holding it as a byte array.
# Usage: cmake -DBIN=in.bin -DHDR=out.hpp -DSYMBOL=name -P BinToHeader.cmake
# A file above 1 MiB (the fixture game, whose ROM tables sit 10 MB in) would
# make every including test slow to compile: its header instead reads the
# file from the build folder when the program starts, into a vector with
# the same begin(), data() and size().
file(SIZE "${BIN}" byte_count)
if(byte_count GREATER 1048576)
  file(WRITE "${HDR}" "#pragma once\n// Generated from ${BIN}, read at start-up (too large to compile in).\n"
    "#include <cstdint>\n#include <fstream>\n#include <vector>\n\n"
    "inline const std::vector<std::uint8_t> ${SYMBOL} = [] {\n"
    "  std::ifstream in(\"${BIN}\", std::ios::binary | std::ios::ate);\n"
    "  std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);\n"
    "  in.seekg(0);\n"
    "  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));\n"
    "  return bytes;\n"
    "}();\n")
  return()
endif()
file(READ "${BIN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${HDR}" "#pragma once\n// Generated from ${BIN}.\n#include <array>\n#include <cstdint>\n\n"
  "inline constexpr std::array<std::uint8_t, ${byte_count}> ${SYMBOL} = {${bytes}};\n")
