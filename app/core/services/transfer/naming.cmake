# Portable naming, name reservations, exclusive file creation and streaming SHA-256 of the transfer engine.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/exclusive_files.cpp ${CMAKE_CURRENT_LIST_DIR}/exclusive_files.h
  ${CMAKE_CURRENT_LIST_DIR}/file_system_error.cpp ${CMAKE_CURRENT_LIST_DIR}/file_system_error.h
  ${CMAKE_CURRENT_LIST_DIR}/owned_fd.h
  ${CMAKE_CURRENT_LIST_DIR}/name_reservations.cpp ${CMAKE_CURRENT_LIST_DIR}/name_reservations.h
  ${CMAKE_CURRENT_LIST_DIR}/portable_naming.cpp ${CMAKE_CURRENT_LIST_DIR}/portable_naming.h
  ${CMAKE_CURRENT_LIST_DIR}/streaming_sha256.cpp ${CMAKE_CURRENT_LIST_DIR}/streaming_sha256.h
  ${CMAKE_SOURCE_DIR}/app/core/utils/on_worker.h)
target_link_libraries(tembrel_core PUBLIC OpenSSL::Crypto)
