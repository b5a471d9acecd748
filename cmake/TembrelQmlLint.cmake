# qmllint over every QML module of the build, as the test qmllint_check. At generation time each module's
# lint invocation (the same one as its Qt-generated <target>_qmllint target: its QML files, import paths and
# resource maps) is written to qmllint/modules.json; scripts/check_qml.py runs them. The test reads what the
# build made and never builds anything itself.
#   tembrel_add_qmllint_test()   after every QML module has been added

function(_tembrel_qml_modules dir out_var)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    # Qt gives a module a lint target when it has QML files to lint.
    if(TARGET ${target}_qmllint)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tembrel_qml_modules(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# A JSON array of the strings in a list-valued generator expression (the paths hold no quotes).
function(_tembrel_json_array genex out_var)
  set(${out_var} "[$<$<BOOL:${genex}>:\"$<JOIN:${genex},\"$<COMMA>\">\">]" PARENT_SCOPE)
endfunction()

function(tembrel_add_qmllint_test)
  _tembrel_qml_modules(${CMAKE_SOURCE_DIR} modules)
  set(entries "")
  foreach(target IN LISTS modules)
    # The directory above the module's own (Tembrel/Ui below qml/) is where its imports are found.
    get_target_property(output_dir ${target} QT_QML_MODULE_OUTPUT_DIRECTORY)
    get_target_property(target_path ${target} QT_QML_MODULE_TARGET_PATH)
    string(REGEX REPLACE "/${target_path}$" "" base_dir "${output_dir}")
    _tembrel_json_array("$<TARGET_PROPERTY:${target},QT_QML_LINT_FILES>" files)
    _tembrel_json_array("$<TARGET_PROPERTY:${target},QT_QML_IMPORT_PATH>" imports)
    _tembrel_json_array("$<TARGET_PROPERTY:${target},_qt_generated_qrc_files>" resources)
    list(APPEND entries
         "{\"module\": \"${target}\", \"directory\": \"$<TARGET_PROPERTY:${target},SOURCE_DIR>\", \"files\": ${files}, \"imports\": ${imports}, \"base\": \"${base_dir}\", \"resources\": ${resources}}")
  endforeach()
  list(JOIN entries ",\n  " body)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/qmllint/modules.json
       CONTENT "{\"qmllint\": \"$<TARGET_FILE:Qt6::qmllint>\", \"qt_imports\": \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}\",\n \"modules\": [\n  ${body}\n]}\n")
  add_test(NAME qmllint_check
           COMMAND ${TEMBREL_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/check_qml.py ${CMAKE_BINARY_DIR}/qmllint/modules.json)
  # The check itself, over small modules of its own with a planted warning.
  add_test(NAME qmllint_check_test
           COMMAND ${TEMBREL_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/check_qml_test.py $<TARGET_FILE:Qt6::qmllint>
                   ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML})
  set_tests_properties(qmllint_check qmllint_check_test PROPERTIES TIMEOUT 120 LABELS lint)
endfunction()
