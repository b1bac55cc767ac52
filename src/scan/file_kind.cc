#include "scan/file_kind.h"

#include <algorithm>
#include <array>

namespace orvane {
namespace {

// An extension of up to eight ASCII characters, lower-cased and packed into one word, so the
// lookup is a binary search over integers: the treemap classifies every file of a subtree, a
// million of them for a large volume, and string hashing would dominate that walk.
constexpr int kMaxExtension = 8;

uint64_t packExtension(std::string_view ext) {
  uint64_t key = 0;
  for (unsigned char c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    key = (key << 8) | c;
  }
  return key;
}

struct KindTable {
  FileKind kind;
  const char* extensions;  // separated by spaces
};

// Where an extension could belong to two kinds, the commoner meaning wins: "ts" is TypeScript
// far more often than an MPEG transport stream on a developer's disk, "m" Objective-C.
constexpr KindTable kTable[] = {
    {FileKind::kImage,
     "jpg jpeg jpe jfif png gif bmp tif tiff webp heic heif avif svg svgz ico icns psd xcf "
     "raw cr2 cr3 nef arw dng orf rw2 raf tga exr hdr jxl jp2"},
    {FileKind::kVideo,
     "mp4 m4v mkv mov avi wmv flv webm mpg mpeg m2ts mts vob 3gp 3g2 ogv rm rmvb asf divx"},
    {FileKind::kAudio,
     "mp3 wav flac aac ogg oga m4a m4b wma opus aif aiff aifc alac mid midi ape wv caf amr"},
    {FileKind::kArchive,
     "zip tar gz tgz bz2 tbz2 xz txz zst tzst lz lz4 lzma 7z rar iso dmg img cab cpio z "
     "sit sitx arj war ear vhd vhdx vmdk qcow2 vdi sparseimage sparsebundle"},
    {FileKind::kDocument,
     "pdf doc docx dot rtf odt ods odp odg xls xlsx xlsm ppt pptx pps key pages numbers txt "
     "md markdown rst tex epub mobi azw3 djvu csv tsv ps eps xps chm org"},
    {FileKind::kCode,
     "c cc cpp cxx c++ h hh hpp hxx inl m mm s asm py pyi js mjs cjs ts tsx jsx go rs java kt "
     "kts scala swift rb php pl pm sh bash zsh fish ps1 bat cmd lua r jl cs fs vb dart ex exs "
     "erl hs ml clj el vim html htm css scss sass less vue svelte json jsonc yaml yml toml xml "
     "xsd sql graphql proto cmake mk gradle ipynb patch diff"},
    {FileKind::kApplication,
     "app exe dll so dylib a lib o obj ko sys deb rpm pkg mpkg msi msix apk aab ipa appimage "
     "snap flatpak jar class pyc pyo wasm node framework kext bundle plugin elf efi"},
    {FileKind::kSystem,
     "log tmp temp cache swp swo bak old dat db sqlite sqlite3 db-wal db-shm wal ldb plist ini "
     "cfg conf lock pid journal idx pack dmp core crash trace etl evtx thumbs ds_store "
     "localized nib car lproj mo pak"},
};

// An open-addressing table of the packed extensions: one multiply and usually one probe. The
// treemap classifies every file of a subtree on each answer, so this is its inner loop.
class ExtensionIndex {
 public:
  ExtensionIndex() {
    slots_.fill(Slot{0, FileKind::kOther});
    for (const KindTable& row : kTable) {
      std::string_view list = row.extensions;
      while (!list.empty()) {
        size_t end = list.find(' ');
        std::string_view ext = list.substr(0, end);
        if (!ext.empty() && ext.size() <= kMaxExtension) insert(packExtension(ext), row.kind);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
      }
    }
  }

  FileKind find(uint64_t key) const {
    for (size_t i = slotOf(key);; i = (i + 1) & kMask) {
      if (slots_[i].key == key) return slots_[i].kind;
      if (slots_[i].key == 0) return FileKind::kOther;
    }
  }

 private:
  static constexpr size_t kBits = 10;  // 1,024 slots for a few hundred extensions
  static constexpr size_t kMask = (size_t{1} << kBits) - 1;
  struct Slot {
    uint64_t key;
    FileKind kind;
  };

  static size_t slotOf(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> (64 - kBits); }

  // The first row that names an extension wins, so the table above reads top to bottom.
  void insert(uint64_t key, FileKind kind) {
    size_t i = slotOf(key);
    while (slots_[i].key != 0) {
      if (slots_[i].key == key) return;
      i = (i + 1) & kMask;
    }
    slots_[i] = Slot{key, kind};
  }

  std::array<Slot, kMask + 1> slots_;
};

FileKind lookup(std::string_view ext) {
  if (ext.empty() || ext.size() > kMaxExtension) return FileKind::kOther;
  static const ExtensionIndex index;
  return index.find(packExtension(ext));
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view FileKindName(FileKind kind) {
  static constexpr std::string_view kNames[kFileKindCount] = {
      "image", "video", "audio", "archive", "document", "code", "application", "system", "other"};
  return kNames[static_cast<int>(kind)];
}

FileKind KindOfFileName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return FileKind::kOther;
  FileKind kind = lookup(name.substr(dot + 1));
  if (kind != FileKind::kOther) return kind;
  // "libssl.so.3", "libfoo.so.1.2.3", "libz.1.dylib": a library with its version after it.
  if (allDigits(name.substr(dot + 1))) {
    size_t so = name.find(".so.");
    if (so != std::string_view::npos && so > 0) return FileKind::kApplication;
  }
  return FileKind::kOther;
}

}  // namespace orvane
