# The engine's set-up and the application's start and stop around the screens.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/engine_setup.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_setup.h
  ${CMAKE_CURRENT_LIST_DIR}/app_root.cpp ${CMAKE_CURRENT_LIST_DIR}/app_root.h)
