# The hardening Debian builds its packages with (dpkg-buildflags, hardening=+all):
# stack protector, fortified libc calls, read-only relocations bound at start,
# position-independent executables. Fortify needs the optimizer and would hide
# calls from the sanitizers' interceptors, so plain optimized builds get it.
add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
if(NOT TUNVALE_SANITIZE AND NOT TUNVALE_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro,-z,now)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
