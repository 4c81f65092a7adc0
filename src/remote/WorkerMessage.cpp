/*
 * Reads and builds the JSON body of messages passed between the studio and the server worker.
 */
#include "remote/WorkerMessage.h"

namespace vsp::remote {

QString WorkerMessage::type() const
{
    const Json* value = json::find(body, "type");
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

WorkerMessage WorkerMessage::ofType(const char* type, Json fields)
{
    Json body = Json::object();
    body["type"] = type;
    // Fields are copied after the type, so a "type" among them wins.
    if (fields.is_object()) {
        for (auto& [key, value] : fields.items()) {
            body[key] = std::move(value);
        }
    }
    return WorkerMessage{.body = std::move(body)};
}

} // namespace vsp::remote
