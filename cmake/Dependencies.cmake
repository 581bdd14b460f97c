# Libraries from Debian packages (scripts/bootstrap installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 CONFIG QUIET)
find_package(assimp REQUIRED)
find_package(FlatBuffers REQUIRED)
find_package(ZLIB REQUIRED)
find_package(glfw3 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
if(PLENORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PLENORA_BUILD_BENCH OR PLENORA_COMPILE_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
endif()

add_library(plenora_polyclipping INTERFACE)
target_link_libraries(plenora_polyclipping INTERFACE PkgConfig::POLYCLIPPING)
add_library(plenora::polyclipping ALIAS plenora_polyclipping)

find_program(PLENORA_FLATC flatc REQUIRED)

# Generates C++ headers from FlatBuffers schemas at build time; OUT_VAR gets the headers.
function(plenora_flatbuffers_generate out_var out_dir)
  set(_headers "")
  foreach(schema IN LISTS ARGN)
    get_filename_component(_name ${schema} NAME_WE)
    set(_header ${out_dir}/${_name}_generated.h)
    add_custom_command(OUTPUT ${_header}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${PLENORA_FLATC} --cpp --scoped-enums -o ${out_dir} ${schema}
      DEPENDS ${schema} VERBATIM
      COMMENT "flatc ${_name}")
    list(APPEND _headers ${_header})
  endforeach()
  set(${out_var} ${_headers} PARENT_SCOPE)
endfunction()

# Image files from outside: the security-maintained PNG and JPEG codecs.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# GIF files: giflib writes the blocks and the LZW codes of the animations.
find_package(GIF REQUIRED)
