# The transfer queue model: rows of inbound sessions, outbound sends and the received history.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transfer_row.h ${CMAKE_CURRENT_LIST_DIR}/transfer_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_row_parts.h ${CMAKE_CURRENT_LIST_DIR}/queue_row_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_clock.h ${CMAKE_CURRENT_LIST_DIR}/queue_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_sources.h ${CMAKE_CURRENT_LIST_DIR}/queue_sources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_notifier.h ${CMAKE_CURRENT_LIST_DIR}/queue_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_providers.h ${CMAKE_CURRENT_LIST_DIR}/queue_providers.cpp)
