/*
 * Converts flag snapshots to and from JSON and supplies the compiled-in defaults used when a
 * snapshot has no usable value. featureFlagSnapshotFromJson() reads the key names that the
 * toJson() overloads write, so a renamed key has to change on both sides or stored snapshots lose
 * it at the next launch. The same reader also decodes the service's answers.
 */
#include "diagnostics/FeatureFlagSnapshot.h"

#include "diagnostics/TelemetryRecords.h"
#include "diagnostics/VspFlag.h"

namespace vsp {

// Built at the first call and unchanged afterwards. Besides booleans it holds one number,
// hymnPrefetchConcurrency, so callers must check the type.
const std::vector<std::pair<QString, Json>>& VspFlag::defaults()
{
    static const std::vector<std::pair<QString, Json>> table{
        {ccliReportsPane, false},   {exportPdf, false},
        {lanRemoteServer, false},   {expPdfSheetMusicViewer, false},
        {expPdfSlideViewer, false}, {expPdfSheetMusicExport, false},
        {expPdfSlideExport, false}, {exportPptx, true},
        {exportZipImages, true},    {presenterConsole, true},
        {batchHymnDownloads, true}, {customSlideEditor, true},
        {serviceTemplates, true},   {historyCheckpoints, true},
        {inAppFeedback, true},      {autoUpdater, true},
        {remoteStageViewer, true},  {hymnPrefetchConcurrency, 4},
    };
    return table;
}

std::optional<Json> VspFlag::defaultValue(const QString& key)
{
    for (const auto& [k, v] : defaults()) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

// An unknown key and a default that is not a boolean both give false; hymnPrefetchConcurrency with
// its 4 is such a case.
bool VspFlag::defaultBool(const QString& key)
{
    const std::optional<Json> value = defaultValue(key);
    return value && value->is_boolean() && value->get<bool>();
}

// The first entry with the key wins. The pointer leads into flags and becomes invalid once that
// vector changes or the snapshot is gone.
const EvaluatedFlag* FeatureFlagSnapshot::flag(const QString& key) const
{
    for (const auto& [k, f] : flags) {
        if (k == key) {
            return &f;
        }
    }
    return nullptr;
}

Json toJson(const ExperimentalFlagInfo& info)
{
    Json out = Json::object();
    out["eligible"] = info.eligible;
    out["default_on"] = info.defaultOn;
    out["title"] = info.title;
    out["description"] = info.description;
    return out;
}

Json toJson(const EvaluatedFlag& flag)
{
    Json out = Json::object();
    out["type"] = flag.type;
    // A missing value or fallback is written as null, so both keys are present in the output; an
    // absent experimental block is left out instead.
    out["value"] = flag.value.value_or(Json(nullptr));
    out["fallback"] = flag.fallback.value_or(Json(nullptr));
    out["source"] = flag.source;
    out["kill_switch"] = flag.killSwitch;
    if (flag.experimental) {
        out["experimental"] = toJson(*flag.experimental);
    }
    return out;
}

Json toJson(const FeatureFlagSnapshot& snapshot)
{
    Json out = Json::object();
    out["config_version"] = snapshot.configVersion;
    Json flags = Json::object();
    for (const auto& [key, flag] : snapshot.flags) {
        flags[key.toStdString()] = toJson(flag);
    }
    out["flags"] = flags;
    if (snapshot.fetchedAt) {
        // The text must be one that DateTime::parse() accepts, since the reader rebuilds fetchedAt
        // from it.
        out["fetched_at"] = telemetryTime(*snapshot.fetchedAt);
    }
    if (snapshot.etag) {
        out["etag"] = *snapshot.etag;
    }
    return out;
}

namespace {

std::optional<Json> anyValue(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    return v != nullptr ? std::optional<Json>(*v) : std::nullopt;
}

// value and fallback keep whatever JSON type they arrive with; FeatureFlagService checks the type
// where it uses them.
EvaluatedFlag evaluatedFlagFromJson(const Json& object)
{
    std::optional<ExperimentalFlagInfo> experimental;
    if (const Json* block = json::find(object, "experimental"); block != nullptr && block->is_object()) {
        experimental = ExperimentalFlagInfo{
            .eligible = json::flag(*block, "eligible", false),
            .defaultOn = json::flag(*block, "default_on", false),
            .title = json::strictText(*block, "title"),
            .description = json::strictText(*block, "description"),
        };
    }
    return EvaluatedFlag{
        .type = json::strictText(object, "type", QStringLiteral("bool")),
        .value = anyValue(object, "value"),
        .fallback = anyValue(object, "fallback"),
        .source = json::strictText(object, "source", QStringLiteral("default")),
        .killSwitch = json::flag(object, "kill_switch", false),
        .experimental = experimental,
    };
}

} // namespace

// One text or boolean of the wrong JSON type throws and costs the whole snapshot, whereas a flag
// entry that is not an object costs that entry alone. FeatureFlagService catches the exception and
// keeps the state it has.
FeatureFlagSnapshot featureFlagSnapshotFromJson(const Json& object)
{
    json::requireObject(object, "flag snapshot");
    FeatureFlagSnapshot snapshot;
    snapshot.configVersion = json::strictText(object, "config_version");
    if (const Json* flags = json::find(object, "flags"); flags != nullptr && flags->is_object()) {
        for (auto it = flags->begin(); it != flags->end(); ++it) {
            if (it.value().is_object()) {
                snapshot.flags.emplace_back(QString::fromStdString(it.key()),
                                            evaluatedFlagFromJson(it.value()));
            }
        }
    }
    if (const Json* fetched = json::find(object, "fetched_at"); fetched != nullptr && fetched->is_string()) {
        snapshot.fetchedAt = DateTime::parse(QString::fromStdString(fetched->get<std::string>()));
    }
    snapshot.etag = json::optionalStrictText(object, "etag");
    return snapshot;
}

} // namespace vsp
