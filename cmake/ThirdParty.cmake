# Libraries that Debian 12 lacks, unpacked by scripts/bootstrap into third_party/ and built
# here without our warnings and sanitizers.
set(PLENORA_THIRD_PARTY ${CMAKE_SOURCE_DIR}/third_party)
foreach(_dir quickjs imgui nanosvg earcut)
  if(NOT EXISTS ${PLENORA_THIRD_PARTY}/${_dir}/.plenora-version)
    message(FATAL_ERROR "third_party/${_dir} is missing: run scripts/bootstrap (or make test)")
  endif()
endforeach()

set(_qjs ${PLENORA_THIRD_PARTY}/quickjs)
file(READ ${_qjs}/VERSION _qjs_version)
string(STRIP "${_qjs_version}" _qjs_version)
# The engine carries an access-restriction number through promise reactions and jobs, and
# can drop the jobs a stopped run left, and a module that throws does not leave its inner
# promise behind as an unhandled rejection: a patch kept in cmake/patches, applied to a copy in
# the build tree.
set(_qjs_patched ${CMAKE_BINARY_DIR}/quickjs-patched/quickjs.c)
set(_qjs_patch ${CMAKE_SOURCE_DIR}/cmake/patches/quickjs-runs.patch)
add_custom_command(OUTPUT ${_qjs_patched}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/quickjs-patched
  COMMAND ${CMAKE_COMMAND} -E copy ${_qjs}/quickjs.c ${_qjs_patched}.orig
  COMMAND patch --quiet -o ${_qjs_patched} ${_qjs_patched}.orig ${_qjs_patch}
  DEPENDS ${_qjs}/quickjs.c ${_qjs_patch}
  COMMENT "Patching quickjs.c")
add_library(plenora_quickjs STATIC
  ${_qjs_patched} ${_qjs}/libregexp.c ${_qjs}/libunicode.c ${_qjs}/cutils.c ${_qjs}/dtoa.c)
target_include_directories(plenora_quickjs PRIVATE ${_qjs})
target_compile_definitions(plenora_quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="${_qjs_version}")
target_compile_options(plenora_quickjs PRIVATE -w -fwrapv)
target_include_directories(plenora_quickjs SYSTEM PUBLIC ${_qjs})
target_link_libraries(plenora_quickjs PUBLIC m Threads::Threads ${CMAKE_DL_LIBS})
add_library(plenora::quickjs ALIAS plenora_quickjs)

set(_imgui ${PLENORA_THIRD_PARTY}/imgui)
add_library(plenora_imgui STATIC
  ${_imgui}/imgui.cpp ${_imgui}/imgui_draw.cpp ${_imgui}/imgui_tables.cpp ${_imgui}/imgui_widgets.cpp
  ${_imgui}/misc/cpp/imgui_stdlib.cpp
  ${_imgui}/backends/imgui_impl_glfw.cpp ${_imgui}/backends/imgui_impl_opengl3.cpp)
target_compile_options(plenora_imgui PRIVATE -w)
target_include_directories(plenora_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends ${_imgui}/misc/cpp)
# The item hooks let tests find widgets by label; ImGui calls them only while a test asks.
target_compile_definitions(plenora_imgui PUBLIC IMGUI_ENABLE_TEST_ENGINE)
target_link_libraries(plenora_imgui PUBLIC glfw OpenGL::GL ${CMAKE_DL_LIBS})
add_library(plenora::imgui ALIAS plenora_imgui)

add_library(plenora_nanosvg INTERFACE)
target_include_directories(plenora_nanosvg SYSTEM INTERFACE ${PLENORA_THIRD_PARTY}/nanosvg/src)
add_library(plenora::nanosvg ALIAS plenora_nanosvg)

add_library(plenora_earcut INTERFACE)
target_include_directories(plenora_earcut SYSTEM INTERFACE ${PLENORA_THIRD_PARTY}/earcut/include)
add_library(plenora::earcut ALIAS plenora_earcut)

# stb: headers from Debian; the implementations are compiled once, in this one file.
add_library(plenora_stb STATIC ${CMAKE_SOURCE_DIR}/cmake/stb_implementation.c)
target_compile_options(plenora_stb PRIVATE -w)
target_include_directories(plenora_stb SYSTEM PUBLIC /usr/include/stb)
target_link_libraries(plenora_stb PUBLIC m)
add_library(plenora::stb ALIAS plenora_stb)
