# The transfer service and the providers of the transfer engine.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transfer_service.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_service.h
  ${CMAKE_CURRENT_LIST_DIR}/transfer_service_providers.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_service_providers.h)
