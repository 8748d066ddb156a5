// The application configuration: identity, the one main window and the
// page's security policy. Fixed at build time; assembled once at start-up
// and never changed while the program runs.
//
// Thread-safety: constants and a pure builder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/assets.h"

namespace vennic::app {

inline constexpr std::string_view kProductName = "VENNIC";
inline constexpr std::string_view kWindowTitle = "Vennic";
inline constexpr std::string_view kIdentifier = "com.vennic.desktop";
inline constexpr std::string_view kVersion = VENNIC_VERSION;
inline constexpr std::string_view kDescription = "VENNIC — AI character chats";

// The main window (sizes in logical pixels). It is created hidden; setup
// places it, shows it and gives it the focus.
struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = kWindowTitle;
  int width = 1180;
  int height = 760;
  int min_width = 980;
  int min_height = 640;
  bool resizable = true;
  bool visible = false;
  bool file_drop = true;
};

// The page's policy: its own scripts and styles; images and videos also
// from http(s) (message texts link to them) and from data:/blob: URLs (the
// interface's avatars and crops); no frames, plugins or form posts, and no
// base-URI games. Inline style attributes stay allowed: the interface sets
// element styles.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http: https:; media-src 'self' data: blob: http: https:; "
    "font-src 'self' data:; connect-src 'self' data: blob:; worker-src 'self' blob:; "
    "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

struct AppConfig {
  WindowConfig main;
  assets::Table assets;
};

// Assembles the configuration around an asset table. Fails when the table
// cannot serve the page, which no start could recover from.
[[nodiscard]] std::expected<AppConfig, std::string> build_config(assets::Table table);

}  // namespace vennic::app
