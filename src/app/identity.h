#pragma once
// The application's identity, fixed at build time.

#include <string_view>

namespace vorameline::app {

inline constexpr std::string_view kBundleIdentifier = "org.quillore.vorameline";
inline constexpr std::string_view kProductName = "Zodozi Quillore";
inline constexpr std::string_view kVersion = "0.16.3";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr int kInitialWidth = 1180, kInitialHeight = 780;
inline constexpr int kMinimumWidth = 760, kMinimumHeight = 560;
// The origin the client layer is served from (a custom scheme: the program opens no TCP port).
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// What the start-up reports before exiting when it cannot go on.
inline constexpr std::string_view kStartFailure = "Vorameline n’a pas pu démarrer";

}  // namespace vorameline::app
