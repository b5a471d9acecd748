# The settings, trusted devices and onboarding screens' models: their state and actions over the providers.
add_library(tembrel_settings_screens STATIC
  ${CMAKE_CURRENT_LIST_DIR}/color_tags.h ${CMAKE_CURRENT_LIST_DIR}/color_tags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_file.h ${CMAKE_CURRENT_LIST_DIR}/avatar_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_screen_model.h ${CMAKE_CURRENT_LIST_DIR}/settings_screen_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trusted_devices_screen_model.h ${CMAKE_CURRENT_LIST_DIR}/trusted_devices_screen_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../onboarding/emoji_catalog.h ${CMAKE_CURRENT_LIST_DIR}/../onboarding/emoji_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../onboarding/emoji_picker_model.h
  ${CMAKE_CURRENT_LIST_DIR}/../onboarding/emoji_picker_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../onboarding/onboarding_screen_model.h
  ${CMAKE_CURRENT_LIST_DIR}/../onboarding/onboarding_screen_model.cpp)
target_include_directories(tembrel_settings_screens PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(tembrel_settings_screens PUBLIC tembrel_ui tembrel_core Qt6::Gui PRIVATE tembrel_options)
