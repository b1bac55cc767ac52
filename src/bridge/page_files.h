// Files compiled into the programs: the page (frontend/dist, or a placeholder when the page has
// not been built) and the application icon. Their definitions are generated at build time by
// embed_files_main.cc, so the programs carry everything they serve and read no file at run time.
#pragma once

#include <span>
#include <string_view>

namespace orvane {

struct EmbeddedFile {
  /// Path below the web root, without a leading slash ("index.html", "assets/index-3f2a.js").
  std::string_view path;
  std::string_view contentType;
  std::string_view data;
};

/// Every file of the page, sorted by path.
std::span<const EmbeddedFile> EmbeddedPageFiles();

/// The application icon: a 1024 x 1024 8-bit RGBA PNG.
std::string_view EmbeddedAppIcon();

/// The content type served for a file name, by its extension; unknown ones are octet streams.
std::string_view ContentTypeFor(std::string_view fileName);

}  // namespace orvane
