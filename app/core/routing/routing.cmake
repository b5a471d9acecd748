# The router model: places, redirects, the automatic navigations and the shared popup count. No views here.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/route_table.h ${CMAKE_CURRENT_LIST_DIR}/route_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location.h ${CMAKE_CURRENT_LIST_DIR}/location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_target.h
  ${CMAKE_CURRENT_LIST_DIR}/app_router.h ${CMAKE_CURRENT_LIST_DIR}/app_router.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_flag.h ${CMAKE_CURRENT_LIST_DIR}/onboarding_flag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_count.h ${CMAKE_CURRENT_LIST_DIR}/popup_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auto_navigation.h ${CMAKE_CURRENT_LIST_DIR}/auto_navigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/router_provider.h ${CMAKE_CURRENT_LIST_DIR}/router_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_view_model.h ${CMAKE_CURRENT_LIST_DIR}/page_view_model.cpp)
