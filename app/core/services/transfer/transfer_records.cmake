# The records of the transfer protocol, its events and the received-transfer history entry.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inbound_events.h
  ${CMAKE_CURRENT_LIST_DIR}/local_device_info_snapshot.h
  ${CMAKE_CURRENT_LIST_DIR}/ordered_map.h
  ${CMAKE_CURRENT_LIST_DIR}/outbound_events.cpp ${CMAKE_CURRENT_LIST_DIR}/outbound_events.h
  ${CMAKE_CURRENT_LIST_DIR}/pin_required_exception.cpp ${CMAKE_CURRENT_LIST_DIR}/pin_required_exception.h
  ${CMAKE_CURRENT_LIST_DIR}/prepare_upload.cpp ${CMAKE_CURRENT_LIST_DIR}/prepare_upload.h
  ${CMAKE_CURRENT_LIST_DIR}/receive_session.cpp ${CMAKE_CURRENT_LIST_DIR}/receive_session.h
  ${CMAKE_CURRENT_LIST_DIR}/sender_info.cpp ${CMAKE_CURRENT_LIST_DIR}/sender_info.h
  ${CMAKE_CURRENT_LIST_DIR}/transfer_file.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_file.h
  ${CMAKE_CURRENT_LIST_DIR}/transfer_history_entry.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_history_entry.h)
