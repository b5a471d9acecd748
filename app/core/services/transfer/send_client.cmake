# The send client: session set-up, parallel resumable uploads with the stall watchdog, pause, resume and cancel.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/send_client_timings.h
  ${CMAKE_CURRENT_LIST_DIR}/session_control.h
  ${CMAKE_CURRENT_LIST_DIR}/send_failure_texts.cpp ${CMAKE_CURRENT_LIST_DIR}/send_failure_texts.h
  ${CMAKE_CURRENT_LIST_DIR}/send_requests.cpp ${CMAKE_CURRENT_LIST_DIR}/send_requests.h
  ${CMAKE_CURRENT_LIST_DIR}/upload_piece_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_piece_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/upload_worker.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_worker.h
  ${CMAKE_CURRENT_LIST_DIR}/transfer_client.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_client.h)
