# Assembles our own guest programs (test ROMs, BIOS images) with the
# arm-none-eabi binutils and turns each into a C++ header.
find_program(ARM_AS arm-none-eabi-as REQUIRED)
find_program(ARM_LD arm-none-eabi-ld REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)

# tessaly_arm_binary(<symbol> SOURCE <file.s> ADDRESS <load address> OUT_DIR <dir>)
# produces <dir>/<symbol>.bin and <dir>/<symbol>.hpp, and appends the header
# to the variable named by OUTPUTS.
function(tessaly_arm_binary symbol)
  cmake_parse_arguments(ARG "" "SOURCE;ADDRESS;OUT_DIR;OUTPUTS" "" ${ARGN})
  set(obj ${ARG_OUT_DIR}/${symbol}.o)
  set(elf ${ARG_OUT_DIR}/${symbol}.elf)
  set(bin ${ARG_OUT_DIR}/${symbol}.bin)
  set(hdr ${ARG_OUT_DIR}/${symbol}.hpp)
  add_custom_command(
    OUTPUT ${bin} ${hdr}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUT_DIR}
    COMMAND ${ARM_AS} -mcpu=arm7tdmi -o ${obj} ${ARG_SOURCE}
    COMMAND ${ARM_LD} -Ttext=${ARG_ADDRESS} -o ${elf} ${obj}
    COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${bin}
    COMMAND ${CMAKE_COMMAND} -DBIN=${bin} -DHDR=${hdr} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/BinToHeader.cmake
    DEPENDS ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/BinToHeader.cmake
    COMMENT "Assembling ${symbol}"
    VERBATIM)
  set(${ARG_OUTPUTS} ${${ARG_OUTPUTS}} ${hdr} PARENT_SCOPE)
endfunction()
