# How long the slow tests take, in seconds, each alone on two quiet cores.
# `ctest -j` starts the tests of highest cost first; without these a fresh
# build would start them in the order they were added, and the longest
# (the Python package's, added last) would run on after all others ended.
# Later runs in the same build folder use ctest's own measurements instead.
set(ORBELIN_TEST_COSTS
  python_clusters 33  program_unsaved_work_kept 31  program_commentary_kept 31
  python_sweep_folder 25  program_files_replaced 24  program_typed_values_saved 21
  program_timeline 21  python_pictures_and_maps 20  python_readme 19
  python_structures_and_runs 17  program_timeline_recovery 16  python_sweeps 15
  package_is_valid 15  program_movie_export 15  tst_fast_step 12
  program_failed_open 9  program_timeline_scaled 7  program_sweep_window 7
  orbelin_replay_run_file_resume 6  tst_offscreen_export 7  tst_timeline 5
  program_editor_keeps_typed_values 8  program_spiral_commentary_kept 5
  tst_timeline_movie 2  tst_sweep_window 2)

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
