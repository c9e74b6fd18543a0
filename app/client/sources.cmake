# client: the screens, each with its state holder — start-up, landing, error, enrolment
# (activation and PIN setup), sign-in, one-time passwords, updates — and the registration of each
# route's screen.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_CLIENT_SOURCES
  ${_dir}/route_screens.cpp
  ${_dir}/entry_point/entry_point_screen.cpp
  ${_dir}/landing/landing_screen.cpp
  ${_dir}/error/error_screen.cpp
  ${_dir}/activation/activate/activate_cubit.cpp
  ${_dir}/activation/activate/activate_screen.cpp
  ${_dir}/activation/set_pin/set_pin_cubit.cpp
  ${_dir}/activation/set_pin/set_pin_screen.cpp
  ${_dir}/login/login_cubit.cpp
  ${_dir}/login/login_icons.cpp
  ${_dir}/login/login_screen.cpp
  ${_dir}/login/side_menu.cpp
  ${_dir}/home/countdown.cpp
  ${_dir}/home/home_cubit.cpp
  ${_dir}/home/home_screen.cpp
  ${_dir}/app_update/app_update_cubit.cpp
  ${_dir}/app_update/app_update_screen.cpp
  ${_dir}/app_update/installer_build_settings.cpp
  ${_dir}/app_update/installer_update_cubit.cpp
)
# Who must sign a downloaded installer and how large it may be (build settings).
list(JOIN QUELMOR_INSTALLER_KEY_PINS "," _quelmor_pins)
set_source_files_properties(${_dir}/app_update/installer_build_settings.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUELMOR_INSTALLER_PUBLISHER=\"${QUELMOR_INSTALLER_PUBLISHER}\";QUELMOR_INSTALLER_KEY_PINS=\"${_quelmor_pins}\";QUELMOR_MAX_INSTALLER_BYTES=${QUELMOR_MAX_INSTALLER_BYTES}")
