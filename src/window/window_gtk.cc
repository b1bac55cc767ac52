#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "window/navigation_policy.h"
#include "window/window.h"

namespace orvane {

struct DesktopWindow::Impl {
  WindowSettings settings;
  ScanFileActions scanFiles;
  std::function<void()> emptyTrash;
  std::function<void(const std::string&)> chooseFolder;
  std::string address;  // the page's, the one place the view may show
  GtkWidget* window = nullptr;
  GdkPixbuf* icon = nullptr;
  GMenu* menu = nullptr;  // the header bar's menu, filled again when the language changes
  GtkWidget* menuButton = nullptr;
  GActionMap* actions = nullptr;  // the window's, for the items offered only now and then

  // The language is set from the page's calls and read on the window's thread (and by the
  // scan-file threads for their error dialogs).
  std::mutex languageMu;
  std::string language;

  std::string text(std::string_view name) {
    std::lock_guard lock(languageMu);
    return WindowText(settings.texts, language, name, settings.title);
  }
};

namespace {

// The menu's items, section by section, as text name and action. A new item is one line here
// and one entry in Run's action table; items of the scan-file section need the scan-file
// actions.
struct MenuItem {
  const char* text;
  const char* action;
};
enum class Needs { kNothing, kFolder, kScanFiles, kEmptyTrash };
struct MenuSection {
  Needs needs;
  std::vector<MenuItem> items;
};
const std::vector<MenuSection>& menuSections() {
  static const std::vector<MenuSection> sections = {
      {Needs::kFolder, {{"scanFolder", "win.scan-folder"}}},
      {Needs::kScanFiles, {{"openScan", "win.open-scan"}, {"saveScan", "win.save-scan"}}},
      {Needs::kEmptyTrash, {{"emptyTrash", "win.empty-trash"}}},
      {Needs::kNothing, {{"about", "win.about"}, {"quit", "win.quit"}}},
  };
  return sections;
}

void fillMenu(DesktopWindow::Impl* impl) {
  g_menu_remove_all(impl->menu);
  const auto& scanFiles = impl->scanFiles;
  const bool haveScanFiles = scanFiles.open && scanFiles.selected && scanFiles.save;
  for (const auto& section : menuSections()) {
    if (section.needs == Needs::kScanFiles && !haveScanFiles) continue;
    if (section.needs == Needs::kEmptyTrash && !impl->emptyTrash) continue;
    if (section.needs == Needs::kFolder && !impl->chooseFolder) continue;
    GMenu* items = g_menu_new();
    for (const auto& item : section.items) {
      g_menu_append(items, impl->text(item.text).c_str(), item.action);
    }
    g_menu_append_section(impl->menu, nullptr, G_MENU_MODEL(items));
    g_object_unref(items);
  }
  if (impl->menuButton) gtk_widget_set_tooltip_text(impl->menuButton, impl->text("menu").c_str());
}

gboolean quitMainLoop(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Kept installed until Run removes it, so a second signal finds it still there.
gboolean quitOnSignal(gpointer) {
  quitMainLoop(nullptr);
  return G_SOURCE_CONTINUE;
}

void quitOnDestroy(GtkWidget*, gpointer) { quitMainLoop(nullptr); }

gboolean quitOnAccelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer) {
  quitMainLoop(nullptr);
  return TRUE;
}

GdkPixbuf* loadIcon(std::string_view png, int size) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* scaled = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader)) {
      scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return scaled;
}

void showAbout(GSimpleAction*, GVariant*, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, impl->settings.title.c_str());
  std::string comments = impl->text("aboutMessage");
  if (!impl->settings.aboutNote.empty()) comments += "\n\n" + impl->settings.aboutNote;
  gtk_about_dialog_set_comments(about, comments.c_str());
  if (impl->icon) gtk_about_dialog_set_logo(about, impl->icon);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(impl->window));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void quitAction(GSimpleAction*, GVariant*, gpointer) { quitMainLoop(nullptr); }

struct ErrorNote {
  DesktopWindow::Impl* impl;
  std::string title;
  std::string detail;
};

// Shown on the window's thread, whichever thread found the error.
void showError(DesktopWindow::Impl* impl, std::string title, const std::string& detail) {
  gchar* valid = g_utf8_make_valid(detail.data(), static_cast<gssize>(detail.size()));
  auto* note = new ErrorNote{impl, std::move(title), valid};
  g_free(valid);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* n = static_cast<ErrorNote*>(data);
        GtkWidget* dialog =
            gtk_message_dialog_new(GTK_WINDOW(n->impl->window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                   GTK_BUTTONS_NONE, "%s", n->title.c_str());
        gtk_dialog_add_button(GTK_DIALOG(dialog), n->impl->text("close").c_str(),
                              GTK_RESPONSE_CLOSE);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 n->detail.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
        delete n;
        return G_SOURCE_REMOVE;
      },
      note);
}

void addFilters(DesktopWindow::Impl* impl, GtkFileChooser* chooser) {
  GtkFileFilter* json = gtk_file_filter_new();
  gtk_file_filter_set_name(json, impl->text("scanFiles").c_str());
  gtk_file_filter_add_pattern(json, "*.json");
  gtk_file_filter_add_pattern(json, "*.JSON");
  gtk_file_chooser_add_filter(chooser, json);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, impl->text("allFiles").c_str());
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
}

void openScanFile(GSimpleAction*, GVariant*, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      impl->text("openTitle").c_str(), GTK_WINDOW(impl->window), GTK_FILE_CHOOSER_ACTION_OPEN,
      impl->text("cancel").c_str(), GTK_RESPONSE_CANCEL, impl->text("open").c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  addFilters(impl, chooser);
  std::vector<std::string> files;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // File names as the system spells them: bytes, not necessarily UTF-8.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
      files.emplace_back(static_cast<char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  gtk_widget_destroy(dialog);
  if (files.empty()) return;
  std::thread([impl, files = std::move(files)] {
    for (const auto& file : files) {
      if (auto opened = impl->scanFiles.open(file); !opened) {
        showError(impl, impl->text("openFailed"), opened.error());
      }
    }
  }).detach();
}

void scanFolder(GSimpleAction*, GVariant*, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      impl->text("scanFolderTitle").c_str(), GTK_WINDOW(impl->window),
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, impl->text("cancel").c_str(), GTK_RESPONSE_CANCEL,
      impl->text("scan").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  std::string folder;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      folder = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  if (!folder.empty()) impl->chooseFolder(folder);
}

// A folder dropped anywhere on the window: the view itself takes no drop (see Run), so the drop
// reaches the window, which hands each local path on; the page checks that it is a folder.
void dropped(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
             guint time, gpointer user) {
  auto* impl = static_cast<DesktopWindow::Impl*>(user);
  bool taken = false;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        impl->chooseFolder(path);
        taken = true;
        g_free(path);
        break;  // one scan at a time: the first folder dropped
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, taken, FALSE, time);
}

std::string suggestedSaveName(const std::string& root) {
  std::string base = std::filesystem::path(root).filename().string();
  return (base.empty() ? std::string("scan") : base + "-scan") + ".json";
}

void emptyTrashAction(GSimpleAction*, GVariant*, gpointer data) {
  static_cast<DesktopWindow::Impl*>(data)->emptyTrash();
}

void saveScanAs(GSimpleAction*, GVariant*, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  std::string root = impl->scanFiles.selected();
  if (root.empty()) {
    showError(impl, impl->text("nothingToSave"), impl->text("nothingToSaveDetail"));
    return;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      impl->text("saveTitle").c_str(), GTK_WINDOW(impl->window), GTK_FILE_CHOOSER_ACTION_SAVE,
      impl->text("cancel").c_str(), GTK_RESPONSE_CANCEL, impl->text("save").c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gchar* suggested = g_filename_display_name(suggestedSaveName(root).c_str());
  gtk_file_chooser_set_current_name(chooser, suggested);
  g_free(suggested);
  addFilters(impl, chooser);
  std::string file;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      file = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  if (file.empty()) return;
  std::thread([impl, root = std::move(root), file = std::move(file)] {
    if (auto saved = impl->scanFiles.save(root, file); !saved) {
      showError(impl, impl->text("saveFailed"), saved.error());
    }
  }).detach();
}

// As the menu opens: "Save Scan As…" only when the selected card has a scan to save.
void menuToggled(GtkToggleButton* button, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  if (!gtk_toggle_button_get_active(button) || !impl->actions) return;
  GAction* save = g_action_map_lookup_action(impl->actions, "save-scan");
  if (!save) return;
  const auto& files = impl->scanFiles;
  const bool offered = !files.canSave || (files.selected && files.canSave(files.selected()));
  g_simple_action_set_enabled(G_SIMPLE_ACTION(save), offered);
}

gboolean noContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  return TRUE;  // the page brings its own menu
}

// The view shows the bridge's page and nothing else: a link, a dropped file or a script that
// sets the location would replace it with one that has no bridge and no way back.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && NavigationStaysOnPage(uri, impl->address)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses to the page's own requests
  }
}

// Whether the machine has a GPU the view could composite with: a DRM render node. Without one
// (a virtual machine, a remote desktop, a container), WebKit's GL compositing runs on Mesa's
// software rasteriser and every frame of the window costs 60 to 150 ms at 1280x800, against
// about 15 ms when WebKit draws on the CPU itself.
bool hasRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// No second window, whatever asks for one (window.open, a target="_blank" link).
GtkWidget* noNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

DesktopWindow::DesktopWindow(WindowSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->language = impl_->settings.language;
}

DesktopWindow::~DesktopWindow() {
  if (impl_->icon) g_object_unref(impl_->icon);
  if (impl_->menu) g_object_unref(impl_->menu);
}

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::Open(WindowSettings settings) {
  // Before GTK starts: the window's class comes from it, and the desktop entry matches it.
  g_set_prgname(settings.programName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    std::string message = "cannot open display";
    if (display && *display) message += std::string(": ") + display;
    return Error{message};
  }
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(settings)));
}

void DesktopWindow::Run(const std::string& address) {
  const WindowSettings& s = impl_->settings;
  impl_->icon = loadIcon(s.iconPng, 128);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  impl_->window = window;
  gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  // The installed theme's icon where there is one; the compiled-in picture in any case, so a
  // copy that was never installed shows it too.
  gtk_window_set_default_icon_name(s.programName.c_str());
  if (impl_->icon) gtk_window_set_icon(GTK_WINDOW(window), impl_->icon);

  // The application menu lives in the header bar, where GNOME applications keep it.
  GSimpleActionGroup* actions = g_simple_action_group_new();
  const GActionEntry entries[] = {
      {"scan-folder", scanFolder, nullptr, nullptr, nullptr, {}},
      {"open-scan", openScanFile, nullptr, nullptr, nullptr, {}},
      {"save-scan", saveScanAs, nullptr, nullptr, nullptr, {}},
      {"empty-trash", emptyTrashAction, nullptr, nullptr, nullptr, {}},
      {"about", showAbout, nullptr, nullptr, nullptr, {}},
      {"quit", quitAction, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(actions), entries, G_N_ELEMENTS(entries),
                                  impl_.get());
  gtk_widget_insert_action_group(window, "win", G_ACTION_GROUP(actions));
  impl_->actions = G_ACTION_MAP(actions);  // the window holds it from here on
  g_object_unref(actions);

  impl_->menu = g_menu_new();
  GtkWidget* menuButton = gtk_menu_button_new();
  impl_->menuButton = menuButton;
  fillMenu(impl_.get());
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton), G_MENU_MODEL(impl_->menu));
  g_signal_connect(menuButton, "toggled", G_CALLBACK(menuToggled), impl_.get());
  gtk_button_set_image(GTK_BUTTON(menuButton),
                       gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));

  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), s.title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menuButton);
  gtk_window_set_titlebar(GTK_WINDOW(window), header);

  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_accel_group_connect(accels, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(quitOnAccelerator), nullptr, nullptr));
  gtk_window_add_accel_group(GTK_WINDOW(window), accels);
  g_object_unref(accels);

  // Ephemeral: the token cookie and any page storage live only as long as this run.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-ephemeral", TRUE, nullptr));
  GdkRGBA background = {s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha};
  webkit_web_view_set_background_color(view, &background);
  if (!hasRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "context-menu", G_CALLBACK(noContextMenu), nullptr);
  impl_->address = address;
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), impl_.get());
  g_signal_connect(view, "create", G_CALLBACK(noNewWindow), nullptr);
  // The view is no drop target at all: a file dropped on it would replace the page. A folder
  // dropped on the window is taken by the window itself (see dropped).
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (impl_->chooseFolder) {
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(dropped), impl_.get());
  }

  g_signal_connect(window, "destroy", G_CALLBACK(quitOnDestroy), nullptr);
  guint sigint = g_unix_signal_add(SIGINT, quitOnSignal, nullptr);
  guint sigterm = g_unix_signal_add(SIGTERM, quitOnSignal, nullptr);

  webkit_web_view_load_uri(view, address.c_str());
  gtk_widget_show_all(window);
  gtk_main();

  g_source_remove(sigint);
  g_source_remove(sigterm);
}

void DesktopWindow::SetClipboardText(std::string_view text) {
  // GTK belongs to its own thread. File names need not be UTF-8; the clipboard holds text, so
  // bytes that are not become replacement characters.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* t = static_cast<gchar*>(data);
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), t, -1);
        g_free(t);
        return G_SOURCE_REMOVE;
      },
      valid);
}

void DesktopWindow::Quit() { g_idle_add(quitMainLoop, nullptr); }

void DesktopWindow::SetScanFileActions(ScanFileActions actions) {
  impl_->scanFiles = std::move(actions);
}

void DesktopWindow::SetLanguage(std::string code) {
  {
    std::lock_guard lock(impl_->languageMu);
    if (impl_->language == code) return;
    impl_->language = std::move(code);
  }
  // The menu belongs to the window's thread; it is filled anew there once Run has made it.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* impl = static_cast<DesktopWindow::Impl*>(data);
        if (impl->menu) fillMenu(impl);
        return G_SOURCE_REMOVE;
      },
      impl_.get());
}

void DesktopWindow::SetEmptyTrashAction(std::function<void()> action) {
  impl_->emptyTrash = std::move(action);
}

void DesktopWindow::SetFolderAction(std::function<void(const std::string& folder)> action) {
  impl_->chooseFolder = std::move(action);
}

}  // namespace orvane
