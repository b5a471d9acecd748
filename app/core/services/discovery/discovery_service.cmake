# Discovery over HTTP (probes, subnet scan, registration) and the discovery service.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_discovery.h ${CMAKE_CURRENT_LIST_DIR}/http_discovery.cpp)
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/discovery_state.h
  ${CMAKE_CURRENT_LIST_DIR}/discovery_service.h ${CMAKE_CURRENT_LIST_DIR}/discovery_service.cpp)
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/discovery_providers.h ${CMAKE_CURRENT_LIST_DIR}/discovery_providers.cpp)
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/peer_avatars_notifier.h ${CMAKE_CURRENT_LIST_DIR}/peer_avatars_notifier.cpp)
