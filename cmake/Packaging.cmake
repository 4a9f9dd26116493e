# `make package`: the Debian package <build>/orbelin_<version>-1_amd64.deb
# with everything `make install` installs, in Debian's form.
#
# Most install rules serve both. The few files whose place or form Debian
# wants otherwise are installed twice: the component `plain` is what
# `make install` puts under its PREFIX, the component `debian` (left out of
# `make install`) is the package's own form of the same files:
#   Python package   lib/python3.X/dist-packages   lib/python3/dist-packages
#   manual pages     orbelin.1                     orbelin.1.gz (gzip -9n)
#   licence          doc/orbelin/LICENSE           doc/orbelin/copyright
# plus the package's changelog.Debian.gz. The caches of MIME types, desktop
# entries, icons and manual pages are refreshed by the triggers Debian's
# shared-mime-info, desktop-file-utils, hicolor-icon-theme and man-db
# already hold on those folders; the one maintainer script, prerm, removes
# Python's byte code.

include(GNUInstallDirs)
set(debian_source ${CMAKE_SOURCE_DIR}/data/debian)
set(debian_build ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${debian_build})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/LICENSE ${debian_source}/changelog
  ${CMAKE_SOURCE_DIR}/data/man/orbelin.1 ${CMAKE_SOURCE_DIR}/data/man/orbelin-replay.1)

# Compressed without name or time stamp, so the same sources give the same bytes.
function(orbelin_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
endfunction()

# The changelog's newest entry gives the package revision and the maintainer.
file(STRINGS ${debian_source}/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^orbelin \\(${PROJECT_VERSION}-([0-9]+)\\)")
  message(WARNING "data/debian/changelog has no entry for ${PROJECT_VERSION} on top: "
                  "the packaged changelog would name another version than the package")
  set(CMAKE_MATCH_1 1)
endif()
set(debian_revision ${CMAKE_MATCH_1})
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- (.+>)  ")
    set(maintainer "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
orbelin_gzip(${debian_source}/changelog ${debian_build}/changelog.Debian.gz)

# Debian's machine-readable copyright file, made from LICENSE, whose
# "Copyright (c) ..." line and licence text it carries unchanged.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c)' line")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_text)
# A blank line is " ." in a copyright file, every other line starts with a space.
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
file(WRITE ${debian_build}/copyright.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Orbelin

Files: *
Copyright: ${copyright_holder}
License: Expat
${license_text}
")
file(COPY_FILE ${debian_build}/copyright.new ${debian_build}/copyright ONLY_IF_DIFFERENT)
file(REMOVE ${debian_build}/copyright.new)

foreach(page orbelin orbelin-replay)
  orbelin_gzip(${CMAKE_SOURCE_DIR}/data/man/${page}.1 ${debian_build}/${page}.1.gz)
  install(FILES ${debian_build}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${debian_build}/copyright ${debian_build}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbelin COMPONENT debian EXCLUDE_FROM_ALL)

set(python_depends "")
# Movies are encoded by the ffmpeg program; pictures need nothing more.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
if(TARGET _orbelin)
  # /usr/lib/python3/dist-packages serves every Python 3 Debian has; the
  # extension module is built for this one alone, hence the version range.
  set(debian_site lib/python3/dist-packages/orbelin)
  file(GLOB python_modules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/orbelin/*.py)
  install(TARGETS _orbelin LIBRARY DESTINATION ${debian_site} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${python_modules} DESTINATION ${debian_site} COMPONENT debian EXCLUDE_FROM_ALL)
  file(GLOB python_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.orbl)
  install(FILES ${python_examples} DESTINATION ${debian_site}/examples COMPONENT debian EXCLUDE_FROM_ALL)
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(python_depends "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), \
python3 (<< ${Python_VERSION_MAJOR}.${next_minor}), python3-numpy")
  # Sweeps run on Dask; their maps are drawn with matplotlib; their rows
  # become pandas frames; movies are encoded by ffmpeg.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-distributed, python3-matplotlib, python3-pandas, ffmpeg")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_source}/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${copyright_holder}")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "model and watch structures of interacting particles in 3-D")
# The summary is the first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orbelin models a structure of up to 60 point particles in three groups,
integrates their motion under three pair interactions in 80-bit extended
precision, and shows the structure as a turnable, zoomable 3-D picture
beside a listing of every particle. Structures are kept in .orbl files with
a commentary beside each.

orbelin-replay runs a structure for any number of steps without a window and
writes the whole motion as extended XYZ or CSV. The Python 3 package orbelin
runs the same engine on numpy arrays and sweeps constants and options on
Dask.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries the programs link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${python_depends}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One package of every component but `plain`.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL plain)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

# CPack installs into its staging folder through the `preinstall` target,
# which would otherwise build everything first. `make package` and
# `make install` build what they install beforehand, so packaging only reads
# built files and can run while tests use the build tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
