# Compile options every Tembrel target shares: warnings on, Qt's implicit ASCII casts off, and the sanitizers in
# the test build.
add_library(tembrel_options INTERFACE)
target_compile_options(tembrel_options INTERFACE -Wall -Wextra)
target_compile_definitions(tembrel_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                     QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS)

# LLVM's linker on Linux when the compiler can use it: the sanitizer build's test programs are a few hundred MB
# each, and lld links them three to four times faster than the default linker.
if(NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TEMBREL_HAVE_LLD)
  if(TEMBREL_HAVE_LLD)
    target_link_options(tembrel_options INTERFACE -fuse-ld=lld)
  endif()
endif()

if(TEMBREL_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(tembrel_options INTERFACE ${_san})
  target_link_options(tembrel_options INTERFACE ${_san})
endif()

# What every test process gets from the sanitizers: leak checking at exit (past what the suppression file lists
# as leaked by design), and a hard stop with a stack trace at the first fault.
set(TEMBREL_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# The same without the leak check, for a test whose engine still leaves work suspended at its exit.
set(TEMBREL_SANITIZER_ENV_NO_LEAK_CHECK "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")

# Registers a test executable with ctest. The shared main starts a Qt application object before GoogleTest runs.
#   tembrel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [LABELS l...] [TIMEOUT s])
function(tembrel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE tembrel_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${TEMBREL_SANITIZER_ENV}"
    LABELS "${T_LABELS}")
endfunction()
