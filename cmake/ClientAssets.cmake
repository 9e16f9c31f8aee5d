# The client layer is built by Vite and compiled into the program as a read-only table of
# Brotli-compressed files keyed by URL path (see src/app/embedded_assets.h).
set(CLIENT_DIR ${CMAKE_SOURCE_DIR}/apps/client)
set(CLIENT_DIST ${CMAKE_BINARY_DIR}/client-dist)
file(GLOB_RECURSE CLIENT_SOURCES CONFIGURE_DEPENDS
  ${CLIENT_DIR}/*.ts ${CLIENT_DIR}/*.tsx ${CLIENT_DIR}/*.css ${CLIENT_DIR}/*.html ${CLIENT_DIR}/static/*)
list(FILTER CLIENT_SOURCES EXCLUDE REGEX "/node_modules/|\\.test\\.tsx?$|\\.bench\\.ts$")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/client-dist.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CLIENT_DIST}
  COMMAND npm run --silent build -- --mode ${VORAMELINE_CLIENT_MODE} --outDir ${CLIENT_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/client-dist.stamp
  WORKING_DIRECTORY ${CLIENT_DIR}
  DEPENDS ${CLIENT_SOURCES} ${CLIENT_DIR}/package-lock.json ${CLIENT_DIR}/vite.config.ts
  COMMENT "Building the client layer (${VORAMELINE_CLIENT_MODE})"
  VERBATIM)

# asset_embedder (src/app) turns the build into the table that is linked into the program.
set(ASSET_OUT ${CMAKE_BINARY_DIR}/generated/assets)
add_custom_command(
  OUTPUT ${ASSET_OUT}/assets.bin ${ASSET_OUT}/embedded_asset_table.cpp
  COMMAND asset_embedder ${CLIENT_DIST} ${ASSET_OUT}
  DEPENDS asset_embedder ${CMAKE_BINARY_DIR}/client-dist.stamp
  COMMENT "Embedding the client layer"
  VERBATIM)
add_custom_target(client_assets DEPENDS ${ASSET_OUT}/assets.bin ${ASSET_OUT}/embedded_asset_table.cpp)
