# The browser upload page, compiled into tembrel_core as a Qt resource and read back by webPageHtml().
target_sources(tembrel_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web_page.h ${CMAKE_CURRENT_LIST_DIR}/web_page.cpp)
qt_add_resources(tembrel_core tembrel_web_page PREFIX /tembrel/web BASE ${CMAKE_CURRENT_LIST_DIR}
                 FILES ${CMAKE_CURRENT_LIST_DIR}/web_page.html)
