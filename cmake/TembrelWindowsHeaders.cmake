# The header-only libraries of a Windows cross build, taken from the build machine as they are (Boost's parser
# and nlohmann's JSON): only their own folders go on the include path, never the rest of the system's headers.
set(_headers ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${_headers})
foreach(_folder boost nlohmann)
  if(NOT EXISTS /usr/include/${_folder})
    message(FATAL_ERROR "/usr/include/${_folder} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${_folder} ${_headers}/${_folder} SYMBOLIC)
endforeach()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${_headers})
# Asio, which Beast's headers bring along, needs the socket libraries on Windows.
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_headers})
