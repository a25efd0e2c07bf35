# The release the build makes: the project's version, checked against the
# newest entry of debian/changelog (its version without a Debian revision),
# and that entry's date. Both go into the manual pages and the AppStream
# metadata, generated into the build folder:
#   dv_manpages  the manual pages dorvanta.1 and dorvanta-db.1
#   dv_metainfo  org.dorvanta.dorvanta.metainfo.xml
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog dv_changelog_top LIMIT_COUNT 1)
if(NOT dv_changelog_top MATCHES "^dorvanta \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog: the first line names no version of dorvanta")
endif()
string(REGEX REPLACE "^[0-9]+:" "" dv_changelog_version "${CMAKE_MATCH_1}")
string(REGEX REPLACE "-[^-]*$" "" dv_changelog_version "${dv_changelog_version}")
if(NOT dv_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is version ${dv_changelog_version}, "
    "the project's (CMakeLists.txt) is ${PROJECT_VERSION}: write them the same")
endif()

# The trailer line of the newest entry: " -- NAME <ADDRESS>  Wed, 23 Dec 2026 21:00:00 +0000".
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog dv_trailers REGEX "^ -- ")
list(GET dv_trailers 0 dv_trailer)
if(NOT dv_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: no date in '${dv_trailer}'")
endif()
set(dv_day ${CMAKE_MATCH_1})
set(dv_year ${CMAKE_MATCH_3})
set(dv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND dv_months ${CMAKE_MATCH_2} dv_month)
math(EXPR dv_month "${dv_month} + 1")
if(dv_month LESS 10)
  set(dv_month 0${dv_month})
endif()
string(LENGTH "${dv_day}" dv_day_length)
if(dv_day_length EQUAL 1)
  set(dv_day 0${dv_day})
endif()
set(DORVANTA_RELEASE_DATE ${dv_year}-${dv_month}-${dv_day})

# Configure again when the changelog changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog)

set(dv_manpages)
foreach(page dorvanta.1 dorvanta-db.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND dv_manpages ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
set(dv_metainfo ${CMAKE_BINARY_DIR}/org.dorvanta.dorvanta.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/desktop/org.dorvanta.dorvanta.metainfo.xml.in ${dv_metainfo}
  @ONLY)
