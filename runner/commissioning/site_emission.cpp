/*
 * Turns the devices of a discovery into a JSON site file. siteEmissionProblem tests the target and
 * the settings path without writing, so a caller can refuse early; emitSite picks the probes,
 * builds the text with siteText and hands it to writeReplacing. The text goes to a temporary file
 * that is renamed over the target, so a reader sees either the old file or the new one.
 */
#include "site_emission.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <json/value.h>
#include <json/writer.h>

#include "base/printable_text.h"

namespace ktohost {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "site.json" gives ".", "/site.json" gives "/" and "a/site.json" gives "a". The root needs
    // its own case, as the substring before its slash is empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolutePath(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath fails when a part of the path does not exist, so an empty result also serves as the
    // test for a missing settings file.
    if (!::realpath(path.c_str(), resolved)) return std::string();
    return resolved;
}

std::string siteText(const std::vector<const FoundDevice*>& probes, const std::string& settings)
{
    Json::Value json(Json::objectValue);
    json["devices"] = Json::Value(Json::arrayValue);
    for (const FoundDevice* device : probes) {
        Json::Value entry(Json::objectValue);
        entry["data_id"] = device->iAm.deviceInstance;
        entry["peer"] = device->address.text();
        entry["settings"] = settings;
        entry["label"] = device->name ? printableText(*device->name)
                                      : "device " + std::to_string(device->iAm.deviceInstance);
        json["devices"].append(entry);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, json) + "\n";
}

void writeReplacing(const std::string& file, const std::string& text)
{
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw std::runtime_error("--emit-site " + file + ": " + std::strerror(errno));
    // mkstemp creates the file readable by its owner only, hence the fchmod. fsync comes before
    // the rename so that the name is not switched to contents still on their way to disk.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // errno is saved here because the close and unlink below may overwrite it before the message
    // is built.
    int why = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        why = errno;
    }
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
        written = false;
        why = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("--emit-site " + file + ": " + std::strerror(why));
    }
}

}  // namespace

std::string siteEmissionProblem(const std::string& file, const std::string& settings)
{
    struct stat status {};
    // A target that does not exist yet passes. One that is a directory or a device is refused,
    // since the rename is meant to replace a plain file.
    if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return "exists and is not a regular file";
    const std::string folder = folderOf(file);
    // The folder's permission is what counts: the temporary file is created in it and the rename
    // changes its entries.
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder " + folder + " is not writable: " + std::strerror(errno);
    if (absolutePath(settings).empty()) return "the settings file " + settings + " cannot be found";
    return std::string();
}

void emitSite(const std::string& file, const std::string& settings,
              const std::vector<FoundDevice>& devices, std::ostream& err)
{
    // Counts every device, not just probes: a probe that shares its instance with some other
    // device is left out as well, because the instance no longer names one peer.
    std::map<std::uint32_t, unsigned int> addresses;
    for (const FoundDevice& device : devices) ++addresses[device.iAm.deviceInstance];
    std::vector<const FoundDevice*> probes;
    std::size_t duplicates = 0;
    for (const FoundDevice& device : devices) {
        if (!device.servesAllPoints()) continue;
        if (addresses[device.iAm.deviceInstance] > 1) {
            // Counts entries, not instances: two probes with the same instance add 2.
            ++duplicates;
            continue;
        }
        probes.push_back(&device);
    }
    const std::string leftOut =
        duplicates == 0 ? std::string()
                        : ", " + std::to_string(duplicates) +
                              " left out: their instance answered from more than one address";
    if (probes.empty()) {
        err << "host: --emit-site " << file << ": no probe found, nothing written" << leftOut
            << std::endl;
        return;
    }
    writeReplacing(file, siteText(probes, absolutePath(settings)));
    err << "host: site file " << file << " written: " << probes.size()
        << (probes.size() == 1 ? " probe" : " probes") << leftOut << std::endl;
}

}  // namespace ktohost
