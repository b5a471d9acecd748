# The router model: places, redirects, the automatic navigations, the shared popup count and the notice board
# screens tell the user through. No views here.
tembrel_area(tembrel_routing
  SOURCES core/routing/route_table.h core/routing/route_table.cpp
          core/routing/location.h core/routing/location.cpp
          core/routing/navigation_target.h
          core/routing/app_router.h core/routing/app_router.cpp
          core/routing/onboarding_flag.h core/routing/onboarding_flag.cpp
          core/routing/popup_count.h core/routing/popup_count.cpp
          core/routing/auto_navigation.h core/routing/auto_navigation.cpp
          core/routing/router_provider.h core/routing/router_provider.cpp
          core/routing/page_view_model.h core/routing/page_view_model.cpp
          core/routing/notice_board.h core/routing/notice_board.cpp
          core/routing/screen_navigation.h core/routing/screen_navigation.cpp
  USES tembrel_core tembrel_platform_hooks Qt6::Qml)
# Its metatypes go to the screens' QML modules: every screen's view model derives from PageViewModel.
qt_extract_metatypes(tembrel_routing)
