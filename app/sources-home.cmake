# The home screen: one-time passwords (HomeCubit), the login body's update offer (AppUpdateCubit),
# the optional-update dialog, and the application's paused signal with its platform sources.

target_sources(app PRIVATE
  client/home/app_update_cubit.cpp
  client/home/countdown.cpp
  client/home/home_cubit.cpp
  client/home/home_screen.cpp
  client/home/login_body.cpp
  client/home/otp_answer.cpp
  platform/app_lifecycle.cpp
  reusables/info_sign.cpp
  reusables/optional_update_dialog.cpp
)

if(WIN32)
  target_sources(app PRIVATE platform/windows/session_lock_wts.cpp)
  target_link_libraries(app PRIVATE wtsapi32)
else()
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  target_sources(app PRIVATE platform/linux/session_lock_dbus.cpp)
  target_link_libraries(app PRIVATE Qt6::DBus)
endif()
