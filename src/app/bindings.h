// The binding surface: every method of App and UpdateService the page can call, by name.
#pragma once

#include <memory>

#include "app/app.h"
#include "bridge/method_registry.h"
#include "update/update_service.h"

namespace orvane {

/// The 23 methods of App as "main.App.<Method>" and the 8 of UpdateService as
/// "updater.UpdateService.<Method>".
std::shared_ptr<MethodRegistry> BindMethods(const std::shared_ptr<App>& app,
                                            const std::shared_ptr<UpdateService>& updates);

/// The start-up hook: the context goes to App first, then to UpdateService.
void RunStartupHook(App& app, UpdateService& updates, const HostContext& ctx);

// Answers for the records of other areas.
void AppendAnswer(std::string& out, const std::vector<DriveInfo>& drives);
void AppendAnswer(std::string& out, const UpdateInfo& info);

}  // namespace orvane
