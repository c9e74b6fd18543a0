# Start-up, service registry, routes, first screens and shared controls.

# Qt-free parts: the proxy setting and its parsing.
target_sources(quelmor_core PRIVATE
  core/utils/windows_proxy_helper.cpp
  core/utils/environment_proxy_source.cpp
  core/utils/proxy_helper.cpp
)

target_sources(app PRIVATE
  main.cpp
  app.cpp
  env.cpp
  core/locator/locator.cpp
  core/routes/app_router.cpp
  core/routes/route_path.cpp
  core/services/copy_service.cpp
  core/utils/dot_env.cpp
  client/route_screens.cpp
  client/entry_point/entry_point_screen.cpp
  client/landing/landing_screen.cpp
  client/error/error_screen.cpp
  reusables/asset_image.cpp
  reusables/circular_progress_indicator.cpp
  reusables/constants.cpp
  reusables/card_dialog.cpp
  reusables/error_dialog.cpp
  reusables/error_sign.cpp
  reusables/media_size.cpp
  reusables/modal_overlay.cpp
  reusables/progress_overlay.cpp
  reusables/reusable_button.cpp
  reusables/reusable_form_field.cpp
)

# The program's pictures, deployed beside the executable (see host/CMakeLists.txt).
set(QUELMOR_APP_ASSETS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets CACHE INTERNAL "")

# Enrolment: device activation and PIN setup, and the device description they send.
target_sources(app PRIVATE
  client/activation/enrolment_look.cpp
  client/activation/activate/activate_cubit.cpp
  client/activation/activate/activate_screen.cpp
  client/activation/set_pin/set_pin_cubit.cpp
  client/activation/set_pin/set_pin_screen.cpp
  reusables/title_bar.cpp
)
target_sources(quelmor_core PRIVATE platform/device_description.cpp)
if(WIN32)
  target_sources(quelmor_core PRIVATE platform/windows/device_info_win.cpp)
  target_link_libraries(quelmor_core PUBLIC advapi32)
else()
  target_sources(quelmor_core PRIVATE platform/linux/device_info_linux.cpp)
endif()

add_subdirectory(host)

# Sign-in: the login screen with its state holder, side menu and reactivation question, the
# portal links, and the platform's version text and URL launcher.
target_sources(app PRIVATE
  client/login/login_cubit.cpp
  client/login/login_icons.cpp
  client/login/login_screen.cpp
  client/login/side_menu.cpp
  core/model/redirct_uri.cpp
  platform/desktop_url_launcher.cpp
  reusables/question_dialog.cpp
  reusables/question_sign.cpp
)
if(WIN32)
  target_sources(app PRIVATE platform/windows/package_info_win.cpp)
  target_link_libraries(app PRIVATE version)
else()
  # The one place the version is defined: project(quelmor VERSION ...) in the top-level file.
  target_sources(app PRIVATE platform/linux/package_info_linux.cpp)
  set_source_files_properties(platform/linux/package_info_linux.cpp PROPERTIES
    COMPILE_DEFINITIONS QUELMOR_PROJECT_VERSION="${quelmor_VERSION}")
endif()
