# Building the web page with Debian's emscripten (package emscripten):
#   cmake -S . -B build-web --toolchain cmake/web.cmake && cmake --build build-web
# writes build-web/web: index.html, regiscan.js, regiscan.wasm and the icons. The generators run
# from a native build (REGISCAN_NATIVE_BUILD, or one made under build-web/native-tools); a native
# build makes the page this way itself where emcc is found (platform/web/CMakeLists.txt).
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
# emcc's JavaScript steps at link time run under node with the modules Debian installs for it.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
