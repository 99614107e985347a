# The text cleanup by its Boost.Regex patterns: the reference that the tests
# and the fuzz targets compare ToPlainText with. Included by this folder and
# by fuzz/, which may be built without the tests.
add_library(pavoke_cleanup_patterns STATIC
  ${CMAKE_SOURCE_DIR}/tests/support/CleanupPatterns.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/CleanupPatterns.h
)
target_include_directories(pavoke_cleanup_patterns PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pavoke_cleanup_patterns PUBLIC Boost::regex)
