#include "json_text.h"

#include <memory>
#include <sstream>

#include <json/writer.h>

#include "base/utf8_text.h"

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
    // The writer passes every octet of a text from 0x80 on as it is; what
    // is not UTF-8 would make the whole answer invalid JSON.
    return validUtf8(out.str());
}

}  // namespace ktohost::web
