#pragma once

// Stand-ins for the views of other areas that the studio commands require (the exporters, the
// add-item dialogs, sign-in, feedback, picture import): each only tells `shown` its name.

#include "shell/StudioCommands.h"

#include <QFuture>
#include <functional>
#include <optional>

namespace vsp::shell::testing {

inline void addFakeViews(StudioCommandServices& services, std::function<void(const QString& view)> shown)
{
    auto view = [shown](const char* name) {
        return [shown, name](QWidget*) { shown(QString::fromUtf8(name)); };
    };
    auto dialog = [shown](const char* name) {
        return [shown, name](QWidget*, const ItemSink&) { shown(QString::fromUtf8(name)); };
    };
    for (const auto& [type, name] : {std::pair{ExportType::pptx, "pptx export"},
                                     std::pair{ExportType::pdf, "pdf export"},
                                     std::pair{ExportType::zip, "zip export"}}) {
        services.exporters[type] = [shown, name](const ExportJob&) {
            shown(QString::fromUtf8(name));
            return QtFuture::makeReadyFuture(std::optional<QString>());
        };
    }
    services.showAccountSignIn = view("sign-in");
    services.showFeedback = view("feedback");
    services.importSlideImages = view("slide import");
    services.showAddHymnDialog = dialog("hymn picker");
    services.showAddCustomTextDialog = dialog("custom slide dialog");
    services.showAddColorBlankDialog = dialog("blank slide dialog");
    services.showAddImageSlideDialog = dialog("image slide dialog");
}

} // namespace vsp::shell::testing
