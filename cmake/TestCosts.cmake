# How long the slow tests take, in seconds, each alone on two quiet cores.
# `ctest -j` starts the tests of highest cost first; without these a fresh
# build would start them in the order they were added, and the longest
# (the Python package's, added last) would run on after all others ended.
# Later runs in the same build folder use ctest's own measurements instead.
set(ORBELIN_TEST_COSTS
  python_sweep_folder 55  python_slurm 47  program_unsaved_work_kept 44
  python_readme 43  program_commentary_kept 36  program_files_replaced 30
  program_timeline 26  tst_fast_step 24  program_typed_values_saved 22
  program_timeline_recovery 21  package_is_valid 19  python_map 16
  python_simulation 15  program_failed_open 15  python_indicators 13
  python_notebook 12  python_cluster 11  python_pictures 11
  tst_timeline 9  program_timeline_scaled 9  orbelin_replay_run_file_resume 9
  tst_offscreen_export 8  python_sweep 8  program_editor_keeps_typed_values 8
  program_spiral_commentary_kept 8  python_sweep_command 7  python_run_file 7
  python_sweep_open 7  program_movie_export 20  program_sweep_window 10
  tst_timeline_movie 4  tst_sweep_window 3)

# The tests that only compute (QtTest programs, orbelin-replay's checks, the
# Python package's) start through this, at a lower priority: the sessions of
# the real program on a virtual display answer the display as a user's
# program would, and on a machine kept busy by computing tests they would
# otherwise wait for the cores at every key and window.
set(ORBELIN_COMPUTING_TEST nice -n 10)

# Gives the tests of the calling folder their costs; a test property can be
# set only in the folder that added the test.
function(orbelin_test_costs)
  set(costs ${ORBELIN_TEST_COSTS})
  while(costs)
    list(POP_FRONT costs name seconds)
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endwhile()
endfunction()
