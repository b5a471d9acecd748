# Peer records and the field limits every peer-supplied value passes through.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/announce_message.cpp ${CMAKE_CURRENT_LIST_DIR}/announce_message.h
  ${CMAKE_CURRENT_LIST_DIR}/discovered_device.cpp ${CMAKE_CURRENT_LIST_DIR}/discovered_device.h
  ${CMAKE_CURRENT_LIST_DIR}/http_scan_result.cpp ${CMAKE_CURRENT_LIST_DIR}/http_scan_result.h
  ${CMAKE_CURRENT_LIST_DIR}/peer_field_limits.cpp ${CMAKE_CURRENT_LIST_DIR}/peer_field_limits.h
  ${CMAKE_CURRENT_LIST_DIR}/tem_device_type.cpp ${CMAKE_CURRENT_LIST_DIR}/tem_device_type.h)
