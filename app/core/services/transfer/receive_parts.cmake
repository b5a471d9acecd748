# The consent queue, the sweep of temporary files, the extraction of compressed sessions and the archive of a
# compressed send.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_cache_sweep.cpp ${CMAKE_CURRENT_LIST_DIR}/app_cache_sweep.h
  ${CMAKE_CURRENT_LIST_DIR}/archive_extraction.cpp ${CMAKE_CURRENT_LIST_DIR}/archive_extraction.h
  ${CMAKE_CURRENT_LIST_DIR}/free_space.cpp ${CMAKE_CURRENT_LIST_DIR}/free_space.h
  ${CMAKE_CURRENT_LIST_DIR}/receive_consent_notifier.cpp ${CMAKE_CURRENT_LIST_DIR}/receive_consent_notifier.h
  ${CMAKE_CURRENT_LIST_DIR}/selection_archive.cpp ${CMAKE_CURRENT_LIST_DIR}/selection_archive.h
  ${CMAKE_CURRENT_LIST_DIR}/tree_removal.cpp ${CMAKE_CURRENT_LIST_DIR}/tree_removal.h
  ${CMAKE_CURRENT_LIST_DIR}/zip_unpacker.cpp ${CMAKE_CURRENT_LIST_DIR}/zip_unpacker.h)
target_link_libraries(tembrel_core PUBLIC LibArchive::LibArchive)
