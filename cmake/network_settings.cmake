# Build settings of the way to the token service, shared by the Linux build and the Windows
# program build: how long an exchange or a download may go without progress, how long one
# exchange may take in all, and how large an answer of the token service may be. The deployed
# environment file may shorten the two times (never lengthen them); see transport/network_limits.h.
set(QUELMOR_NET_IDLE_SECONDS 30 CACHE STRING
    "Seconds an exchange or the installer download may go without progress")
set(QUELMOR_NET_EXCHANGE_SECONDS 60 CACHE STRING "Seconds one exchange with the token service may take")
set(QUELMOR_MAX_ANSWER_BYTES 65536 CACHE STRING "Largest answer body of the token service, in bytes")
foreach(_setting QUELMOR_NET_IDLE_SECONDS QUELMOR_NET_EXCHANGE_SECONDS QUELMOR_MAX_ANSWER_BYTES)
  if(NOT ${_setting} MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${_setting} must be a positive whole number")
  endif()
endforeach()
