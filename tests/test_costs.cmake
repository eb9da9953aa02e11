# How long the long tests take, in seconds, on two cores (release run,
# sanitizer run): CTest starts the costliest first when a build folder has no
# timings of its own yet (a fresh clone, CI), so that the parallel run does
# not end on one long test while the other cores wait. A build folder that
# has run its tests once keeps its own timings (Testing/Temporary/
# CTestCostData.txt), which take precedence. The figures only order the
# tests: a test that grows slower or faster still runs, and the order is
# all a stale figure changes.
set(_calvora_test_seconds
  # test                              release  sanitizer
  calvora_sondara_sdk_tests           100      0
  calvora_app_tests                   120      0
  calvora_converter_tests             55       1
  calvora_post_views_tests            30       0
  calvora_sondara_tests               27       17
  calvora_documentation               40       0
  calvora_atelion_e2e_tests           70       0
  calvora_labeltool_app_tests         60       0
  calvora_com_client_tests            200      0
  calvora_solver_tests                11       51
  calvora_base_tests                  9        11
  calvora_app_solves                  9        0
  calvora_atelion_tests               8        12
  calvora_labeltool_engine_tests      8        1
  calvora_data_views_tests            6        0
  calvora_ac_solver_tests             5        46
  calvora_post_tests                  5        62
  calvora_stress_solver_tests         5        31
  calvora_automation_tests            5        24
  calvora_problem_tests               4        17
  calvora_model_tests                 4        34
  calvora_win_tests                   2        11
  calvora_data_tests                  1        5
  calvora_views_tests                 2        5
  calvora_mesh_tests                  1        5
  calvora_mesh_large_tests            3        0
  calvora_platform_tests              2        5
  calvora_fuzz_dxf_roundtrip          0        23
  calvora_fuzz_automation_dispatch    0        16
  calvora_fuzz_dxf_import             0        13
  calvora_fuzz_solve                  0        4
  calvora_fuzz_damaged_solve          0        4
  calvora_fuzz_registry_hive          0        3)

# Gives the tests of the calling folder that the table names their cost in
# this build (test properties are set where the tests are added).
function(calvora_apply_test_costs)
  if(CALVORA_SANITIZE)
    set(_column 2)
  else()
    set(_column 1)
  endif()
  list(LENGTH _calvora_test_seconds _count)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE 0 ${_last} 3)
    list(GET _calvora_test_seconds ${_i} _test)
    math(EXPR _at "${_i} + ${_column}")
    list(GET _calvora_test_seconds ${_at} _seconds)
    if(TEST ${_test} AND _seconds GREATER 0)
      set_tests_properties(${_test} PROPERTIES COST ${_seconds})
    endif()
  endforeach()
endfunction()
