# The desktop's light/dark preference over D-Bus, in its own library so the host can follow it for its title bar.
add_library(tembrel_appearance STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_color_scheme.h
                                      ${CMAKE_CURRENT_LIST_DIR}/desktop_color_scheme.cpp)
target_include_directories(tembrel_appearance PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
target_link_libraries(tembrel_appearance PUBLIC tembrel_options Qt6::Core Qt6::DBus)
