# The libraries of the process tests, included by tests/process/CMakeLists.txt and, on a Mac, by
# tests/macos/CMakeLists.txt: lines checked against the protocol's schema (valijson), used by the
# process tests, the chaos run and the fuzz target of the pass; and tarmilo run as a child with
# every line it writes checked, used by the process and end-to-end tests.
find_package(valijson REQUIRED)
add_library(schema_lignes STATIC ${CMAKE_CURRENT_LIST_DIR}/schema_lignes.cpp)
target_include_directories(schema_lignes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(schema_lignes PRIVATE TARMILO_SCHEMA="${PROJECT_SOURCE_DIR}/protocol/tarmilo.schema.json")
target_link_libraries(schema_lignes PUBLIC nlohmann_json::nlohmann_json GTest::gtest PRIVATE valijson)

add_library(essai_processus STATIC ${CMAKE_CURRENT_LIST_DIR}/processus.cpp)
target_compile_definitions(essai_processus PRIVATE TARMILO_BINAIRE_DEFAUT="$<TARGET_FILE:tarmilo>")
target_link_libraries(essai_processus PUBLIC schema_lignes)
add_dependencies(essai_processus tarmilo)
