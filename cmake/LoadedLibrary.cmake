# kestro_loaded_library(PREFIX FILE): a library that the code opens by its soname at its first
# use (ftnlib/SharedLibrary.h) instead of linking it. Sets PREFIX_SONAME in the caller to the
# soname of FILE, the library the build found, and records the Debian package that ships it in
# the global property KESTRO_LOADED_DEBIAN_PACKAGES: dpkg-shlibdeps sees only linked libraries,
# so the package's Depends names these by hand (dist/).
function(kestro_loaded_library prefix file)
  get_filename_component(real "${file}" REALPATH)
  find_program(KESTRO_READELF NAMES readelf ${CMAKE_READELF})
  execute_process(COMMAND ${KESTRO_READELF} -d "${real}" OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX MATCH "\\(SONAME\\)[^[]*\\[([^]]+)\\]" found "${dynamic}")
  if(NOT rc EQUAL 0 OR NOT found)
    message(FATAL_ERROR "Cannot read the soname of ${real} (readelf -d)")
  endif()
  set(soname ${CMAKE_MATCH_1})
  set(${prefix}_SONAME ${soname} PARENT_SCOPE)

  find_program(KESTRO_DPKG_QUERY dpkg-query)
  set(package)
  if(KESTRO_DPKG_QUERY)
    execute_process(COMMAND ${KESTRO_DPKG_QUERY} -S "*/${soname}" OUTPUT_VARIABLE owners
                    RESULT_VARIABLE rc ERROR_QUIET)
    # "libzip4:amd64: /usr/lib/x86_64-linux-gnu/libzip.so.4"
    if(rc EQUAL 0 AND owners MATCHES "^([a-z0-9][a-z0-9.+-]*)[:,]")
      set(package ${CMAKE_MATCH_1})
    endif()
  endif()
  if(package)
    set_property(GLOBAL APPEND PROPERTY KESTRO_LOADED_DEBIAN_PACKAGES ${package})
  else()
    message(WARNING "No Debian package found that ships ${soname}: the package will not name it")
  endif()
endfunction()
