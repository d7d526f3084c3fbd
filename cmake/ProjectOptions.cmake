# Compiler settings shared by every target of the project.
add_library(tessaly_project_options INTERFACE)

target_compile_options(tessaly_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)

if(TESSALY_WERROR)
  target_compile_options(tessaly_project_options INTERFACE -Werror)
endif()

# Windows executables carry the compiler's runtime inside (no libstdc++ or
# winpthread DLLs to ship beside them); SDL2.dll stays a DLL.
if(WIN32)
  target_link_options(tessaly_project_options INTERFACE -static)
endif()

if(TESSALY_FUZZ)
  target_compile_options(tessaly_project_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tessaly_project_options INTERFACE -fsanitize=address,undefined)
endif()

if(TESSALY_SANITIZE)
  target_compile_options(tessaly_project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tessaly_project_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds a static library for one src/ folder. Sources are given relative to
# the folder; the folder's parent (src/) is the include root, so headers are
# included as "launch/main_run.hpp".
function(tessaly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE tessaly_project_options ${ARG_PRIVATE_DEPENDS})
endfunction()
