# cmake -DBINARY_DIR=… -DSOURCE_DIR=… -DGUI=ON|OFF -P InstalledFilesCheck.cmake
# Installs the build into a new prefix (as `cmake --install --prefix` and the
# package do) and checks the installed files.
string(RANDOM LENGTH 8 tag)
set(prefix "${BINARY_DIR}/tests/packaging/prefix-${tag}")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(failures "")
function(expect_line file pattern)
  file(STRINGS "${prefix}/${file}" found REGEX "${pattern}")
  if(NOT found)
    set(failures "${failures}${file}: no line matches ${pattern}\n" PARENT_SCOPE)
  endif()
endfunction()

# The programs, as the installed files name them.
expect_line(lib/systemd/user/pavoke-retrieve.service "^ExecStart=${prefix}/bin/pavoke-cli retrieve --quick$")
set(expected_files
    bin/pavoke-cli lib/systemd/user/pavoke-retrieve.service lib/systemd/user/pavoke-retrieve.timer
    share/man/man1/pavoke-cli.1.gz share/doc/pavoke/copyright share/doc/pavoke/changelog.gz)
if(GUI)
  expect_line(share/applications/org.pavoke.Pavoke.desktop "^Exec=${prefix}/libexec/pavoke/pavoke-launch$")
  expect_line(libexec/pavoke/pavoke-launch "^exec \"${prefix}/bin/pavoke\" \"\\$@\"$")
  list(APPEND expected_files
       bin/pavoke libexec/pavoke/pavoke-launch share/applications/org.pavoke.Pavoke.desktop
       share/metainfo/org.pavoke.Pavoke.metainfo.xml share/man/man1/pavoke.1.gz
       share/icons/hicolor/48x48/apps/pavoke.png share/icons/hicolor/256x256/apps/pavoke.png
       share/icons/hicolor/scalable/apps/pavoke.svg)
endif()
foreach(name IN LISTS expected_files)
  if(NOT EXISTS "${prefix}/${name}")
    string(APPEND failures "${name}: not installed\n")
  endif()
endforeach()

# No text file names the build or source tree, or the configured prefix.
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${prefix}/*")
foreach(path IN LISTS installed)
  if(path MATCHES "/bin/|\\.(gz|png)$")
    continue()  # programs and compressed or binary files
  endif()
  file(READ "${path}" text)
  string(REPLACE "${prefix}" "" text "${text}")
  foreach(tree IN ITEMS "${BINARY_DIR}" "${SOURCE_DIR}" "/usr/local")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      string(APPEND failures "${path}: names ${tree}\n")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${prefix}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
