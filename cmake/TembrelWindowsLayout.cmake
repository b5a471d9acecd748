# The Windows folder as `cmake --install` lays it out: tembrel.exe beside data\, which holds app.so, the fonts
# (data\assets) and what the engine brings: Qt's DLLs and those of the libraries below it, the compiler's run-time
# DLLs, Qt's plug-ins (data\plugins), its QML modules (data\qml) and its Spanish texts (data\translations). Qt is
# built without ICU here (Windows' own locale functions serve it), so there is no icudtl.dat to ship.
cmake_path(SET _qt_cmake NORMALIZE "${Qt6_DIR}/../../..")
set(TEMBREL_WINDOWS_ROOT ${_qt_cmake} CACHE PATH "The root of the Windows toolchain (scripts/setup-windows.sh)")

install(TARGETS tembrel RUNTIME DESTINATION .)
install(TARGETS app RUNTIME DESTINATION data LIBRARY DESTINATION data)
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/assets DESTINATION data)
install(DIRECTORY ${TEMBREL_WINDOWS_ROOT}/bin/ DESTINATION data FILES_MATCHING PATTERN "*.dll")
install(DIRECTORY ${TEMBREL_WINDOWS_ROOT}/plugins ${TEMBREL_WINDOWS_ROOT}/qml ${TEMBREL_WINDOWS_ROOT}/translations
        DESTINATION data)
foreach(_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime} OUTPUT_VARIABLE _path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}")
    message(FATAL_ERROR "The compiler does not know ${_runtime}")
  endif()
  install(FILES ${_path} DESTINATION data)
endforeach()
