# Helpers that turn the folder layout into targets. Sources are globbed per folder, so adding a
# file never needs a CMake edit; adding a folder does.

# vantyr_core_library(<folder> DEPS <targets...>)
# Builds src/core/<folder>/ into the static library vantyr_<folder>. A folder with no sources yet
# becomes an interface library that only forwards its dependencies.
function(vantyr_core_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    set(dir "${PROJECT_SOURCE_DIR}/src/core/${folder}")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
        add_library(vantyr_${folder} STATIC ${sources} ${headers})
        target_include_directories(vantyr_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src/core")
        target_link_libraries(vantyr_${folder} PUBLIC ${ARG_DEPS})
    else()
        add_library(vantyr_${folder} INTERFACE)
        target_include_directories(vantyr_${folder} INTERFACE "${PROJECT_SOURCE_DIR}/src/core")
        target_link_libraries(vantyr_${folder} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# vantyr_test_executable(<name> <source dir> LIBS <targets...> [ON_OWN_X_SERVER <launcher>])
# One GoogleTest program per test folder; every test runs in its own process under CTest. With
# ON_OWN_X_SERVER each test runs through <launcher>, which starts an X server for it alone, on the
# xcb platform: such tests run side by side, none sees another's windows or keys.
function(vantyr_test_executable name dir)
    cmake_parse_arguments(ARG "" "ON_OWN_X_SERVER" "LIBS;ENV" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        return()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
    add_executable(${name} ${sources} ${headers})
    target_link_libraries(${name} PRIVATE vantyr_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        VANTYR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VANTYR_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(ARG_ON_OWN_X_SERVER)
        # The launcher exits with 77 (skipped) where no X server can be started.
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_ON_OWN_X_SERVER}")
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 120
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb;${ARG_ENV}" TIMEOUT 300
                SKIP_RETURN_CODE 77)
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}" TIMEOUT 300)
endfunction()
