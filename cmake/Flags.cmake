# Compiler flags: our code gets warnings and the chosen sanitizers; third-party code gets neither
# (but executables link the sanitizer runtime).
set(PLENORA_WARNINGS -Wall -Wextra)
set(PLENORA_SANITIZER_COMPILE "")
set(PLENORA_SANITIZER_LINK "")
if(PLENORA_SANITIZE STREQUAL "address")
  set(PLENORA_SANITIZER_COMPILE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(PLENORA_SANITIZER_LINK -fsanitize=address,undefined)
elseif(PLENORA_SANITIZE STREQUAL "thread")
  set(PLENORA_SANITIZER_COMPILE -fsanitize=thread -fno-omit-frame-pointer)
  set(PLENORA_SANITIZER_LINK -fsanitize=thread)
elseif(NOT PLENORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PLENORA_SANITIZE must be '', 'address' or 'thread'")
endif()
add_link_options(${PLENORA_SANITIZER_LINK})

# Debug sections are compressed in objects and executables, and static libraries are thin
# (they list their objects instead of holding copies): a sanitizer build tree takes about half
# the disk it would.
add_compile_options(-gz)
add_link_options(-Wl,--compress-debug-sections=zlib)
foreach(_lang C CXX)
  set(CMAKE_${_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# A sanitizer executable takes up to 4.5 GB to link, while the compiles beside it take their
# share: at most one link per 8 GB of memory runs at once, so a build with a job per core does
# not run out of memory. Builds sharing one machine set PLENORA_LINK_JOBS lower.
set(PLENORA_LINK_JOBS "" CACHE STRING "Links run at once (empty: one per 8 GB of memory)")
if(PLENORA_LINK_JOBS)
  set(_links ${PLENORA_LINK_JOBS})
else()
  cmake_host_system_information(RESULT _memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR _links "${_memory_mib} / 8192")
endif()
if(_links LESS 1)
  set(_links 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS plenora_link=${_links})
set(CMAKE_JOB_POOL_LINK plenora_link)

# On x86-64 the build assumes the popcnt instruction (every such processor since about 2008):
# the entity table counts bits on each record lookup.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-mpopcnt)
endif()

# Source paths in __FILE__ relative to the repository, so messages and cache entries do not
# depend on where the clone lives.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

function(plenora_own_code target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE ${PLENORA_WARNINGS} ${PLENORA_SANITIZER_COMPILE})
  if(PLENORA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# clang 16 reports concepts as incomplete, which hides std::expected in libstdc++ 12; what
# <expected> needs of them clang 16 has.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()
