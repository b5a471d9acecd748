# The send screen's logic without any view: classification, selection, text files, destinations and the sends
# the screen starts. The screen's module links it; its tests use it alone.
add_library(tembrel_send_logic STATIC)
target_sources(tembrel_send_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/send_classification.h ${CMAKE_CURRENT_LIST_DIR}/send_classification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_selection.h ${CMAKE_CURRENT_LIST_DIR}/send_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_text_file.h ${CMAKE_CURRENT_LIST_DIR}/send_text_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_destinations.h ${CMAKE_CURRENT_LIST_DIR}/send_destinations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/pin_broker.h ${CMAKE_CURRENT_LIST_DIR}/pin_broker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_job.h ${CMAKE_CURRENT_LIST_DIR}/send_job.cpp)
target_link_libraries(tembrel_send_logic PUBLIC tembrel_core tembrel_routing)
