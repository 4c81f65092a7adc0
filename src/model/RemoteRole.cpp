/*
 * Turns a LAN client's role into text and back.
 */
#include "model/RemoteRole.h"

namespace vsp {

QString remoteRoleName(RemoteRole role)
{
    return role == RemoteRole::Controller ? QStringLiteral("controller") : QStringLiteral("viewer");
}

QString remoteRoleText(RemoteRole role) { return QStringLiteral("RemoteRole.") + remoteRoleName(role); }

RemoteRole remoteRoleFromString(const std::optional<QString>& text)
{
    // Absent text and near misses, such as the word with a space before it, fall to the role with
    // fewer rights.
    return text && text->toLower() == QLatin1String("controller") ? RemoteRole::Controller
                                                                  : RemoteRole::Viewer;
}

} // namespace vsp
