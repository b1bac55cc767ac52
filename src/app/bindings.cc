/*
 * Ties names to the methods of App and UpdateService, so that a call arriving as a name and JSON
 * arguments reaches the right object. BindMethods fills one registry, with a separate prefix for
 * each of the two objects, and passes it shared pointers to them. The AppendAnswer overloads write
 * two of the result types as JSON text. The host context takes another path: RunStartupHook hands
 * it to both objects directly, since the Startup entry in the registry ignores its argument.
 */
#include "app/bindings.h"

namespace orvane {

// Adds to the end of out and leaves what is already there.
void AppendAnswer(std::string& out, const std::vector<DriveInfo>& drives) {
  out += DrivesToJson(drives);  // null for an empty list
}

void AppendAnswer(std::string& out, const UpdateInfo& info) { AppendJson(out, info); }

// Name and member are joined only by the line that binds them. Renaming a member does not change
// the name callers use, and a new App method cannot be called by name until it has a line here.
std::shared_ptr<MethodRegistry> BindMethods(const std::shared_ptr<App>& app,
                                            const std::shared_ptr<UpdateService>& updates) {
  auto r = std::make_shared<MethodRegistry>();
  const std::string a = "main.App.";
  // ExportScan has no entry of its own: it needs an ExportSink, which is not a value a JSON
  // argument can carry. Only the question whether a scan can be saved is bound.
  r->Bind(a + "CanSaveScan", app, &App::CanSaveScan);
  r->Bind(a + "CancelScan", app, &App::CancelScan);
  r->Bind(a + "ChooseFolder", app, &App::ChooseFolder);
  r->Bind(a + "CopyToClipboard", app, &App::CopyToClipboard);
  // This empties the Trash itself. AskToEmptyTrash, which only emits an event, is not bound.
  r->Bind(a + "EmptyTrash", app, &App::EmptyTrash);
  r->Bind(a + "FindByName", app, &App::FindByName);
  r->Bind(a + "ForgetAllKeptScans", app, &App::ForgetAllKeptScans);
  r->Bind(a + "ForgetKeptScan", app, &App::ForgetKeptScan);
  r->Bind(a + "ForgetFolder", app, &App::ForgetFolder);
  r->Bind(a + "GetDrives", app, &App::GetDrives);
  r->Bind(a + "GetFolderContents", app, &App::GetFolderContents);
  r->Bind(a + "GetCompareScan", app, &App::GetCompareScan);
  r->Bind(a + "GetFolderListing", app, &App::GetFolderListing);
  r->Bind(a + "GetLargest", app, &App::GetLargest);
  r->Bind(a + "GetImportedScans", app, &App::GetImportedScans);
  r->Bind(a + "GetKeptScanInfo", app, &App::GetKeptScanInfo);
  r->Bind(a + "GetKeptScans", app, &App::GetKeptScans);
  r->Bind(a + "GetParentPath", app, &App::GetParentPath);
  r->Bind(a + "GetPlatform", app, &App::GetPlatform);
  r->Bind(a + "GetSettings", app, &App::GetSettings);
  r->Bind(a + "GetSpaceByKind", app, &App::GetSpaceByKind);
  r->Bind(a + "GetSystemLanguage", app, &App::GetSystemLanguage);
  r->Bind(a + "GetTrashInfo", app, &App::GetTrashInfo);
  r->Bind(a + "GetTreemap", app, &App::GetTreemap);
  r->Bind(a + "GetUnseenSpace", app, &App::GetUnseenSpace);
  r->Bind(a + "GetUnreadableFolders", app, &App::GetUnreadableFolders);
  // The arguments are those of the member's own signature, here the root, the apparent flag and
  // the limit, so reordering its parameters changes what callers must send.
  r->Bind(a + "GetWhatChanged", app, &App::GetWhatChanged);
  r->Bind(a + "HasFullDiskAccess", app, &App::HasFullDiskAccess);
  r->Bind(a + "IsDriveScanned", app, &App::IsDriveScanned);
  r->Bind(a + "IsDrivePartial", app, &App::IsDrivePartial);
  r->Bind(a + "IsElevated", app, &App::IsElevated);
  r->Bind(a + "ImportScanFile", app, &App::ImportScanFile);
  r->Bind(a + "OpenImportedScan", app, &App::OpenImportedScan);
  r->Bind(a + "ListSubfolders", app, &App::ListSubfolders);
  r->Bind(a + "MoveToTrash", app, &App::MoveToTrash);
  r->Bind(a + "OffersDownloads", app, &App::OffersDownloads);
  r->Bind(a + "OpenFile", app, &App::OpenFile);
  r->Bind(a + "OpenKeptScan", app, &App::OpenKeptScan);
  r->Bind(a + "OpenFullDiskAccessSettings", app, &App::OpenFullDiskAccessSettings);
  r->Bind(a + "OpenInExplorer", app, &App::OpenInExplorer);
  r->Bind(a + "RelaunchElevated", app, &App::RelaunchElevated);
  r->Bind(a + "RescanDrive", app, &App::RescanDrive);
  r->Bind(a + "RescanFolder", app, &App::RescanFolder);
  r->Bind(a + "ScanFolder", app, &App::ScanFolder);
  r->Bind(a + "ScanningDrive", app, &App::ScanningDrive);
  r->Bind(a + "ScanWithoutExclusions", app, &App::ScanWithoutExclusions);
  r->Bind(a + "SelectDrive", app, &App::SelectDrive);
  // An empty id is a choice too: it is stored and means comparing with nothing, which differs from
  // never having chosen, where an earlier scan is picked by itself.
  r->Bind(a + "SetCompareScan", app, &App::SetCompareScan);
  // Takes its argument as raw JSON, so the check that it is a list of strings is made in the
  // method itself.
  r->Bind(a + "SetExclusions", app, &App::SetExclusions);
  r->Bind(a + "SetLanguage", app, &App::SetLanguage);

  // The names below belong to the second object and are bound to updates, not to app.
  const std::string u = "updater.UpdateService.";
  r->Bind(u + "ApplyUpdate", updates, &UpdateService::ApplyUpdate);
  r->Bind(u + "CheckAndApplyUpdate", updates, &UpdateService::CheckAndApplyUpdate);
  r->Bind(u + "CheckForUpdates", updates, &UpdateService::CheckForUpdates);
  r->Bind(u + "GetCurrentVersion", updates, &UpdateService::GetCurrentVersion);
  r->Bind(u + "GetLatestVersion", updates, &UpdateService::GetLatestVersion);
  r->Bind(u + "GetUpdateInfo", updates, &UpdateService::GetUpdateInfo);
  r->Bind(u + "RestartApp", updates, &UpdateService::RestartApp);
  // Startup takes the host context, which only the start-up hook can give: the page cannot
  // make one. The call keeps its shape (one argument, answers null) but leaves the stored
  // context alone, so a stray call cannot cut the service off from its events and quit.
  r->Add(u + "Startup", {ParamType::kAny},
         [](const std::vector<nlohmann::json>&) -> Answer { return std::string("null"); });
  return r;
}

// BindMethods does not do this, so filling the registry alone leaves both objects without a
// context. App is started first, then the update service, with the same context.
void RunStartupHook(App& app, UpdateService& updates, const HostContext& ctx) {
  app.startup(ctx);
  updates.Startup(ctx);
}

}  // namespace orvane
