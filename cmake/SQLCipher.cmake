# SQLCipher community 4 as a static library, from the pinned amalgamation (third_party/sqlcipher.lock).
# Every sqlite3_* symbol stays hidden: the web view loads the system SQLite into the same process and
# would otherwise bind to our copy.
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-sqlcipher.sh ${VORAMELINE_DEPS_CACHE}
  OUTPUT_VARIABLE SQLCIPHER_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE sqlcipher_fetch_result)
if(NOT sqlcipher_fetch_result EQUAL 0)
  message(FATAL_ERROR "could not fetch the pinned SQLCipher amalgamation")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/third_party/sqlcipher.lock)

add_library(sqlcipher STATIC ${SQLCIPHER_DIR}/sqlite3.c)
target_include_directories(sqlcipher SYSTEM PUBLIC ${SQLCIPHER_DIR})
target_compile_definitions(sqlcipher
  PRIVATE
    _GNU_SOURCE
    "SQLITE_API=__attribute__((visibility(\"hidden\")))"
    SQLCIPHER_CRYPTO_OPENSSL
    SQLCIPHER_OMIT_LOG
    SQLITE_TEMP_STORE=2
    SQLITE_THREADSAFE=1
    SQLITE_DQS=0
    SQLITE_DEFAULT_FOREIGN_KEYS=0
    SQLITE_OMIT_LOAD_EXTENSION
    SQLITE_EXTRA_INIT=sqlcipher_extra_init
    SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
  PUBLIC
    SQLITE_HAS_CODEC)
target_compile_options(sqlcipher PRIVATE -include stdint.h -w -fvisibility=hidden)
# The amalgamation is slow to build with debug info and gains nothing from it.
set_source_files_properties(${SQLCIPHER_DIR}/sqlite3.c PROPERTIES COMPILE_OPTIONS "-O2;-g0")
if(WIN32)
  target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto)
else()
  target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto ${CMAKE_DL_LIBS} pthread m)
endif()
