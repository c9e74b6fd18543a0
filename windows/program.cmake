# The whole Windows program, cross-built against the Windows SDK (QUELMOR_WINDOWS_SDK, made by
# scripts/windows-sdk.sh): the Qt-free layers with OpenSSL and zlib, the application library
# app.dll with its Qt engine (the same layer lists as the Linux build), quelmor.exe and its six
# plug-ins, and the folder a customer's PC receives (build/<dir>/quelmor):
#   quelmor.exe, app.dll, quelmor_*_plugin.dll, Qt6*.dll, libcrypto/libssl, the MinGW runtime,
#   platforms\qwindows.dll, styles\qmodernwindowsstyle.dll, tls\qopensslbackend.dll,
#   data\resources\ (the assets the engine hands to the application)
# Its tests run under Wine (windows/tests/program/).

# The project's settings that the layers read.
include(${QUELMOR_APP}/../cmake/installer_settings.cmake)
include(${QUELMOR_APP}/../cmake/network_settings.cmake)

# Everything the folder holds is built into one place.
set(QUELMOR_FOLDER ${CMAKE_BINARY_DIR}/quelmor)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QUELMOR_FOLDER})

# The application library with its Qt engine.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
include(${QUELMOR_APP}/app-layers.cmake)
add_library(app SHARED ${QUELMOR_APP_SOURCES})
set_target_properties(app PROPERTIES PREFIX "")
target_include_directories(app PUBLIC ${QUELMOR_APP} ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(app PUBLIC quelmor_core_crypto Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
target_link_libraries(app PRIVATE ${QUELMOR_APP_LIBRARIES})
target_compile_definitions(app PRIVATE QUELMOR_ENGINE_IMPLEMENTATION)
include(GenerateExportHeader)
generate_export_header(app BASE_NAME quelmor_app)
quelmor_strict_warnings(app)
quelmor_pe_version(app app.dll "${QUELMOR_PRODUCT_NAME} application")
# Qt's headers dominate each file's compile time with MinGW: parse them once.
target_precompile_headers(app PRIVATE <QtWidgets> <QtNetwork> <nlohmann/json.hpp> <filesystem>
                                      <functional> <memory> <string> <vector>)
set(CMAKE_AUTOMOC OFF)

# quelmor.exe and its plug-ins, driving the application library's Qt engine.
quelmor_host_program(program app ${QUELMOR_FOLDER})
# The version the development bank's update installs (windows_update_test): the same program
# linked again with a higher version in its resource, into update-program/. The update test puts
# it in a copy of the shipped folder and builds the update's installer from that, instead of
# building the whole program a second time.
set(QUELMOR_UPDATE_VERSION 1.1.1 CACHE STRING "Version of the update the update test installs (x.y.z)")
if(NOT QUELMOR_UPDATE_VERSION VERSION_GREATER QUELMOR_PRODUCT_VERSION)
  message(FATAL_ERROR "QUELMOR_UPDATE_VERSION ${QUELMOR_UPDATE_VERSION} is not above ${QUELMOR_PRODUCT_VERSION}")
endif()
quelmor_version_resource(${CMAKE_BINARY_DIR}/quelmor-update.rc ${QUELMOR_UPDATE_VERSION})
quelmor_host_executable(quelmor_update_host app ${CMAKE_BINARY_DIR}/update-program
                        ${CMAKE_BINARY_DIR}/quelmor-update.rc ${QUELMOR_PLUGIN_TARGETS_program})

# What the folder needs besides our own files. OpenSSL is the TLS back-end (the only one shipped,
# so Qt cannot fall back to another); the MinGW runtime comes from Debian's packages.
set(_sdk ${QUELMOR_WINDOWS_SDK})
set(_gcc_runtime /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
set(QUELMOR_FOLDER_FILES
  "${_sdk}/bin/Qt6Core.dll|."
  "${_sdk}/bin/Qt6Gui.dll|."
  "${_sdk}/bin/Qt6Widgets.dll|."
  "${_sdk}/bin/Qt6Network.dll|."
  "${_sdk}/bin/libcrypto-3-x64.dll|."
  "${_sdk}/bin/libssl-3-x64.dll|."
  "${_gcc_runtime}/libstdc++-6.dll|."
  "${_gcc_runtime}/libgcc_s_seh-1.dll|."
  "${_gcc_runtime}/libssp-0.dll|."
  "/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll|."
  "${_sdk}/plugins/platforms/qwindows.dll|platforms"
  "${_sdk}/plugins/styles/qmodernwindowsstyle.dll|styles"
  "${_sdk}/plugins/tls/qopensslbackend.dll|tls"
  "${_sdk}/plugins/imageformats/qico.dll|imageformats"
)
set(_copied)
foreach(_entry IN LISTS QUELMOR_FOLDER_FILES)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _from)
  list(GET _parts 1 _sub)
  get_filename_component(_name ${_from} NAME)
  set(_to ${QUELMOR_FOLDER}/${_sub}/${_name})
  # Debian's MinGW runtime DLLs carry their debug sections (libstdc++-6.dll 19 of its 23 MB).
  add_custom_command(OUTPUT ${_to} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_from} ${_to}
                     COMMAND ${CMAKE_STRIP} --strip-debug ${_to}
                     DEPENDS ${_from} VERBATIM)
  list(APPEND _copied ${_to})
endforeach()
file(GLOB _images CONFIGURE_DEPENDS ${QUELMOR_APP}/assets/images/*.png)
foreach(_image IN LISTS _images)
  get_filename_component(_name ${_image} NAME)
  set(_to ${QUELMOR_FOLDER}/data/resources/assets/images/${_name})
  add_custom_command(OUTPUT ${_to} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_image} ${_to}
                     DEPENDS ${_image} VERBATIM)
  list(APPEND _copied ${_to})
endforeach()
# The licence notices of everything the folder ships (LICENSE.txt, THIRD-PARTY-NOTICES.txt,
# licenses\), made after the DLLs are in place: the script fails when a DLL has no notice.
set(_notices ${QUELMOR_FOLDER}/THIRD-PARTY-NOTICES.txt)
set(_notices_lib ${QUELMOR_APP}/../scripts/lib)
set(_notices_inputs ${_notices_lib}/third-party-notices.sh ${_notices_lib}/third_party_notices.py
                    ${_notices_lib}/third_party.py ${_notices_lib}/compiled-in.json)
add_custom_command(OUTPUT ${_notices}
  COMMAND bash ${_notices_lib}/third-party-notices.sh ${QUELMOR_FOLDER} ${QUELMOR_WINDOWS_SDK}
  DEPENDS ${_copied} ${_notices_inputs} app quelmor_win32_host_program VERBATIM)
add_custom_target(quelmor_folder ALL DEPENDS ${_copied} ${_notices})
add_dependencies(quelmor_folder quelmor_win32_host_program)

# quelmor-tool for Windows, for bank engineers and IT: in the release's zip of the folder, not in
# the customer's installer, so it is built outside the folder.
set(_tool ${QUELMOR_APP}/../tools/quelmor-tool)
add_executable(quelmor-tool ${_tool}/main.cpp ${_tool}/crypto_commands.cpp ${_tool}/box_commands.cpp
                            ${_tool}/signature_command.cpp)
target_link_libraries(quelmor-tool PRIVATE quelmor_core_crypto)
target_compile_definitions(quelmor-tool PRIVATE QUELMOR_VERSION="${QUELMOR_PRODUCT_VERSION}")
set_target_properties(quelmor-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
quelmor_pe_version(quelmor-tool quelmor-tool.exe "${QUELMOR_PRODUCT_NAME} tool for bank engineers and IT")

# The start-up and memory baseline of scripts/bench.sh: the minimal Qt Widgets window, built with
# the same SDK and run from the same folder (never shipped).
add_library(quelmor_first_paint_probe STATIC ${QUELMOR_APP}/host/first_paint_probe.cpp)
set_target_properties(quelmor_first_paint_probe PROPERTIES AUTOMOC ON)
target_link_libraries(quelmor_first_paint_probe PUBLIC Qt6::Widgets)
target_include_directories(quelmor_first_paint_probe PUBLIC ${QUELMOR_APP}/host)
add_executable(minimal_window WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/../bench/minimal_window.cpp)
target_link_libraries(minimal_window PRIVATE quelmor_first_paint_probe)
set_target_properties(minimal_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_subdirectory(tests/program)
