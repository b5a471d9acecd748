# The bridges to what differs by platform: shares from other applications, the clipboard, background work.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sharing/share_intent.h ${CMAKE_CURRENT_LIST_DIR}/sharing/share_intent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharing/share_intent_service.h ${CMAKE_CURRENT_LIST_DIR}/sharing/share_intent_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/clipboard_snapshot.h ${CMAKE_CURRENT_LIST_DIR}/clipboard/clipboard_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background/background_setup.h ${CMAKE_CURRENT_LIST_DIR}/background/background_setup.cpp)
