# Locates the installed dependencies for the native and the Windows build.
#
# Native: Debian's -dev packages (toml++ as its shared library, pugixml, libwebp, ICU, GoogleTest,
# Google Benchmark).
# Windows: toml++ from its headers with the implementation compiled once in core/, pugixml and
# libwebp from the prefix that scripts/deps-windows.sh cross-builds, GoogleTest from its sources.

if(DALVANE_WINDOWS)
  set(DALVANE_MINGW_DEPS "" CACHE PATH "Prefix with the cross-built pugixml and libwebp")
  if(NOT DALVANE_MINGW_DEPS OR NOT EXISTS "${DALVANE_MINGW_DEPS}/lib/libpugixml.a")
    message(FATAL_ERROR "DALVANE_MINGW_DEPS must name the prefix built by scripts/deps-windows.sh")
  endif()

  # Only the toml++ headers, without the rest of /usr/include (which holds glibc's headers).
  set(toml_include "${CMAKE_BINARY_DIR}/toml-include")
  file(MAKE_DIRECTORY "${toml_include}")
  if(NOT EXISTS "${toml_include}/toml++")
    file(CREATE_LINK /usr/include/toml++ "${toml_include}/toml++" SYMBOLIC)
  endif()
  add_library(dalvane_toml INTERFACE)
  target_include_directories(dalvane_toml SYSTEM INTERFACE "${toml_include}")
  target_compile_definitions(dalvane_toml INTERFACE TOML_HEADER_ONLY=0)

  add_library(dalvane_pugixml STATIC IMPORTED)
  set_target_properties(dalvane_pugixml PROPERTIES
    IMPORTED_LOCATION "${DALVANE_MINGW_DEPS}/lib/libpugixml.a"
    INTERFACE_INCLUDE_DIRECTORIES "${DALVANE_MINGW_DEPS}/include")
  add_library(dalvane_webp STATIC IMPORTED)
  set_target_properties(dalvane_webp PROPERTIES
    IMPORTED_LOCATION "${DALVANE_MINGW_DEPS}/lib/libwebp.a"
    INTERFACE_INCLUDE_DIRECTORIES "${DALVANE_MINGW_DEPS}/include")

  if(DALVANE_TESTS)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    add_library(dalvane_gtest INTERFACE)
    target_link_libraries(dalvane_gtest INTERFACE gtest gmock)
    add_library(dalvane_gtest_main INTERFACE)
    target_link_libraries(dalvane_gtest_main INTERFACE gtest_main gmock)
  endif()
else()
  find_package(tomlplusplus REQUIRED)
  add_library(dalvane_toml INTERFACE)
  target_link_libraries(dalvane_toml INTERFACE tomlplusplus::tomlplusplus)

  find_package(pugixml REQUIRED)
  add_library(dalvane_pugixml INTERFACE)
  target_link_libraries(dalvane_pugixml INTERFACE pugixml::pugixml)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
  add_library(dalvane_webp INTERFACE)
  target_link_libraries(dalvane_webp INTERFACE PkgConfig::WEBP)

  find_package(ICU REQUIRED COMPONENTS uc)

  if(DALVANE_TESTS)
    find_package(GTest REQUIRED)
    add_library(dalvane_gtest INTERFACE)
    target_link_libraries(dalvane_gtest INTERFACE GTest::gtest GTest::gmock)
    add_library(dalvane_gtest_main INTERFACE)
    target_link_libraries(dalvane_gtest_main INTERFACE GTest::gtest_main GTest::gmock)
  endif()
  if(DALVANE_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
