# Labels: each test says what kind it is, so that a part of the suite runs alone
# (`ctest --preset default -L unit`, `-L screen`, `-LE slow`, ...):
#   unit     the fast set: Qt-free code and checks of the tree, no window, no Wine
#   screen   widgets on the offscreen platform (a bank only for a step, if at all)
#   journey  a development bank, or the real program, as a process of its own (a whole flow, or
#            request by request)
#   wine     Windows code under Wine
#   slow     takes tens of seconds or more on its own (alone, or with journey or wine)
set(QUELMOR_TEST_LABEL_NAMES unit screen journey wine slow)

# quelmor_test_labels(TESTS name... LABELS label...)
# The one place that gives tests their labels; refuses a label outside the list above.
function(quelmor_test_labels)
  cmake_parse_arguments(ARG "" "" "TESTS;LABELS" ${ARGN})
  quelmor_check_test_labels(${ARG_LABELS})
  set_tests_properties(${ARG_TESTS} PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

function(quelmor_check_test_labels)
  if(NOT ARGN)
    message(FATAL_ERROR "a test needs at least one of: ${QUELMOR_TEST_LABEL_NAMES}")
  endif()
  foreach(label ${ARGN})
    if(NOT label IN_LIST QUELMOR_TEST_LABEL_NAMES)
      message(FATAL_ERROR "unknown test label '${label}' (known: ${QUELMOR_TEST_LABEL_NAMES})")
    endif()
  endforeach()
endfunction()
