# ccache shared by every clone of the repository: paths are rewritten relative to the
# source folder so that a fresh clone in another folder hits the same cache entries.
find_program(PLENORA_CCACHE ccache)
if(PLENORA_CCACHE)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros ${PLENORA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
