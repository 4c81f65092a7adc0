/*
 * Writes JSON as compact text, keeping the text of the last slide list so that a snapshot whose
 * "slides" array equals it is written without dumping that array again.
 */
#include "remote/SnapshotText.h"

namespace vsp::remote {

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string SnapshotText::operator()(const Json& snapshot)
{
    const Json* slides = snapshot.is_object() ? json::find(snapshot, "slides") : nullptr;
    if (!slides || !slides->is_array()) {
        return dumpJson(snapshot);
    }
    // Comparing the lists costs a fraction of writing one out.
    if (!slidesText_ || slides_ != *slides) {
        slides_ = *slides;
        slidesText_ = dumpJson(slides_);
    }
    std::string text;
    text.reserve(slidesText_->size() + 4096);
    text += '{';
    bool first = true;
    for (const auto& [key, value] : snapshot.items()) {
        if (!first) {
            text += ',';
        }
        first = false;
        // Dumping the key as a JSON string adds its quotes and escapes, so a"b becomes "a\"b".
        text += dumpJson(Json(key));
        text += ':';
        text += key == "slides" ? *slidesText_ : dumpJson(value);
    }
    text += '}';
    return text;
}

} // namespace vsp::remote
