# The receive server: routes, sessions, history, prepare-upload with consent, uploads.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/compressed_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consent_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_of.cpp ${CMAKE_CURRENT_LIST_DIR}/first_of.h
  ${CMAKE_CURRENT_LIST_DIR}/prepare_upload_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/received_history.cpp ${CMAKE_CURRENT_LIST_DIR}/received_history.h
  ${CMAKE_CURRENT_LIST_DIR}/receive_sessions.cpp ${CMAKE_CURRENT_LIST_DIR}/receive_sessions.h
  ${CMAKE_CURRENT_LIST_DIR}/receive_server_timings.h
  ${CMAKE_CURRENT_LIST_DIR}/server_replies.cpp ${CMAKE_CURRENT_LIST_DIR}/server_replies.h
  ${CMAKE_CURRENT_LIST_DIR}/session_ending.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_abort.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_abort.h
  ${CMAKE_CURRENT_LIST_DIR}/upload_sink.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_sink.h
  ${CMAKE_CURRENT_LIST_DIR}/upload_slot.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_slot.h
  ${CMAKE_CURRENT_LIST_DIR}/web_receiver_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/web_receiver_routes.h
  ${CMAKE_CURRENT_LIST_DIR}/transfer_http_server.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_http_server.h)
