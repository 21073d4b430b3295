# The programs are built hardened whatever the build type, as the Debian package builds them
# (dpkg-buildflags with hardening=+all), where the compiler and the linker have the flags: position
# independent executables, the stack protector on every function with an array or an address
# taken, the C library's checked string and memory functions (which need optimisation), and
# relocations read-only after immediate binding. The Windows screen saver keeps the linker's
# ASLR, high-entropy ASLR and no-execute marks, and carries no build time: its PE time stamp is 0.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

if(EMSCRIPTEN)
  return()
endif()

if(WIN32)
  foreach(flag --dynamicbase --high-entropy-va --nxcompat --no-insert-timestamp)
    string(REPLACE "-" "_" name "REGISCAN_LINKER_HAS${flag}")
    check_linker_flag(CXX "LINKER:${flag}" ${name})
    if(${name})
      add_link_options(LINKER:${flag})
    elseif(flag STREQUAL "--no-insert-timestamp")
      message(WARNING "The linker cannot leave out the PE time stamp: regiscan.scr will carry its build time")
    endif()
  endforeach()
  return()
endif()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_cxx_compiler_flag(-fstack-protector-strong REGISCAN_HAS_STACK_PROTECTOR)
if(REGISCAN_HAS_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
endif()
# The sanitizers check memory themselves; a level already given (dpkg-buildflags) stays.
if(NOT REGISCAN_SANITIZE AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
check_linker_flag(CXX "LINKER:-z,relro,-z,now" REGISCAN_LINKER_HAS_BIND_NOW)
if(REGISCAN_LINKER_HAS_BIND_NOW)
  add_link_options(LINKER:-z,relro,-z,now)
endif()
