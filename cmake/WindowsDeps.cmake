# The Windows program's libraries: static archives cross-built by scripts/windows-deps.sh into
# VORAMELINE_WINDOWS_SYSROOT, offered under the target names the Linux build gets from its
# package lookups, so that the rest of the build is the same on both systems.
set(VORAMELINE_WINDOWS_SYSROOT "$ENV{VORAMELINE_WINDOWS_SYSROOT}" CACHE PATH "cross-built Windows libraries")
if(NOT EXISTS "${VORAMELINE_WINDOWS_SYSROOT}/.complete")
  message(FATAL_ERROR "no cross-built libraries in '${VORAMELINE_WINDOWS_SYSROOT}': use scripts/build-windows.sh")
endif()
set(sysroot ${VORAMELINE_WINDOWS_SYSROOT})

function(vorameline_static_import target archive)
  cmake_parse_arguments(I "" "" "LINK;DEFINES" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${sysroot}/lib/${archive}
    INTERFACE_INCLUDE_DIRECTORIES ${sysroot}/include
    INTERFACE_LINK_LIBRARIES "${I_LINK}"
    INTERFACE_COMPILE_DEFINITIONS "${I_DEFINES}")
endfunction()

vorameline_static_import(OpenSSL::Crypto libcrypto.a LINK ws2_32 crypt32 bcrypt)
vorameline_static_import(OpenSSL::SSL libssl.a LINK OpenSSL::Crypto)
vorameline_static_import(PkgConfig::SODIUM libsodium.a DEFINES SODIUM_STATIC)
vorameline_static_import(vorameline_brotli_common libbrotlicommon-static.a)
vorameline_static_import(vorameline_brotli_dec libbrotlidec-static.a LINK vorameline_brotli_common)
vorameline_static_import(PkgConfig::BROTLI libbrotlienc-static.a LINK vorameline_brotli_dec)
vorameline_static_import(CURL::libcurl libcurl.a LINK OpenSSL::SSL ws2_32 crypt32 DEFINES CURL_STATICLIB)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${sysroot}/include)

# One self-contained program: no runtime libraries of the toolchain beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10's interfaces (BCryptGenRandom, known folders); text is UTF-16 at the system calls.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
