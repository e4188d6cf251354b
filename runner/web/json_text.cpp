#include "json_text.h"

#include <memory>
#include <sstream>

#include <json/writer.h>

namespace ktohost::web {

std::string jsonText(const Json::Value& value)
{
    // A writer per thread: building one costs more than writing an event.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

}  // namespace ktohost::web
