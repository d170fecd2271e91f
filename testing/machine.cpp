/*
 * Builds the fake Windows machine of the tests as real files. MachineHive keeps an in-memory key
 * tree at root_ and turns it into REGEDIT4 text only when saved. AppInstall, DataFolder and
 * HiCadFolder write each file at once below their folder, mostly as CR LF lines. Registry key
 * paths are split on backslashes into the part lists the tree functions take. Program files get a
 * hand-assembled fixed version part placed after filler bytes. The hive file's location is read
 * from ORV_REGISTRY_DIR at every call, so that variable must be set, as the private home does,
 * before saving or reading.
 */
#include "testing/machine.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "platform/registry/reg_script.h"

namespace fs = std::filesystem;

namespace orv::testing {

namespace {

// Root name that formatHive writes into the REGEDIT4 text and parseHive expects back from it.
constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE";

// Splits on '\' and drops empty parts, so leading, trailing or doubled separators are ignored:
// "\A\\B\" gives {"A", "B"} and "" gives an empty path. The loop runs while start <= size so that
// the last part after the final separator is still taken, and npos ends it.
platform::KeyPath splitKeyPath(const std::string& keyPath) {
    platform::KeyPath path;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        const std::size_t end = keyPath.find('\\', start);
        const std::string part = keyPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) path.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path;
}

// Read at every call, not cached, so a test that changes ORV_REGISTRY_DIR gets the new location;
// throws when the variable is unset or empty.
std::string machineHiveFile() {
    const char* dir = std::getenv("ORV_REGISTRY_DIR");
    if (!dir || !*dir) throw std::runtime_error("ORV_REGISTRY_DIR is not set");
    return (fs::path(dir) / "machine.reg").string();
}

// An empty path becomes "/", since only a missing trailing '/' is added.
std::string withSlash(const fs::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// Least significant byte first: 0x12345678 appends 78 56 34 12.
void appendLE32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// Takes the number before the next dot and moves rest past it; a part without leading digits gives
// 0 and an exhausted rest stays empty, so "6.1" yields 6, 1, 0, 0 over four calls.
std::uint16_t versionPart(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    unsigned value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return std::uint16_t(value);
}

} // namespace

std::string makerKey(std::string_view name) { return "SOFTWARE\\Orvelin\\Install\\" + std::string(name); }

// With no name the result is the vendor key itself, without a trailing separator.
std::string hiCadKey(std::string_view name) {
    std::string key = "SOFTWARE\\hi-cad / HAAS";
    if (!name.empty()) key += "\\" + std::string(name);
    return key;
}

std::string classesRoot(std::string_view path) { return "SOFTWARE\\Classes\\" + std::string(path); }

std::string fixedFileInfo(std::string_view version) {
    std::string_view rest = version;
    const std::uint16_t major = versionPart(rest), minor = versionPart(rest);
    const std::uint16_t release = versionPart(rest), build = versionPart(rest);
    std::string out;
    appendLE32(out, 0xFEEF04BD);
    appendLE32(out, 0x00010000); // structure version 1.0
    appendLE32(out, std::uint32_t(major) << 16 | minor);
    appendLE32(out, std::uint32_t(release) << 16 | build);
    appendLE32(out, std::uint32_t(major) << 16 | minor); // product version
    appendLE32(out, std::uint32_t(release) << 16 | build);
    for (int i = 0; i < 7; ++i) appendLE32(out, 0); // flags, OS, type, subtype, date
    return out;
}

// With a version: 64 bytes starting "MZ" and zero-filled, the 39-character text (103 bytes), zero
// padding to 104 so the fixed part is 4-byte aligned, the 52-byte part, then 17 bytes of 0x7f.
// Without a version the padding and the fixed part are left out.
std::string programBytes(std::string_view version) {
    std::string bytes = "MZ\x90";
    bytes.resize(0x40, '\0');
    bytes += "This program cannot be run in DOS mode.";
    if (!version.empty()) {
        bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
        bytes += fixedFileInfo(version);
    }
    bytes += std::string(17, '\x7f');
    return bytes;
}

void writeProgramFile(const fs::path& file, std::string_view version) { writeFile(file, programBytes(version)); }

// Walks down from root_ one part at a time, creating each missing subkey through ensureSubkey; an
// empty path changes nothing.
MachineHive& MachineHive::key(const std::string& keyPath) {
    platform::RegKey* key = &root_;
    for (const std::string& part : splitKeyPath(keyPath)) key = &key->ensureSubkey(part);
    return *this;
}

MachineHive& MachineHive::text(const std::string& keyPath, const std::string& name, const std::string& value) {
    // Creating the key first is what lets findKey below return a key that did not exist before
    // this call.
    key(keyPath);
    platform::findKey(root_, splitKeyPath(keyPath))->setValue(name, platform::ValueType::String, value);
    return *this;
}

MachineHive& MachineHive::dword(const std::string& keyPath, const std::string& name, std::uint32_t value) {
    key(keyPath);
    // A DWORD is stored as its four little-endian bytes, so 1 becomes 01 00 00 00.
    std::string bytes;
    appendLE32(bytes, value);
    platform::findKey(root_, splitKeyPath(keyPath))->setValue(name, platform::ValueType::DWord, bytes);
    return *this;
}

MachineHive& MachineHive::access(const std::string& keyPath, platform::KeyAccess access) {
    // Same create-then-find order as text(), so access can be set on a key that holds no value.
    key(keyPath);
    platform::findKey(root_, splitKeyPath(keyPath))->setAccess(access);
    return *this;
}

std::string MachineHive::script() const { return platform::formatHive(root_, kMachineRoot); }

void MachineHive::save(bool readOnly) const {
    // Throws before anything is written when ORV_REGISTRY_DIR is unset.
    const std::string file = machineHiveFile();
    // A new file under the name, so a library that has the hive loaded sees the change.
    writeFile(file + ".new", script());
    fs::rename(file + ".new", file);
    // Removes the write bits of owner, group and others and leaves the read bits alone;
    // removeTestTree adds owner rights back when the private home is cleaned up.
    if (readOnly) {
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

// A missing hive file gives "" rather than an error, but an unset ORV_REGISTRY_DIR still throws
// from machineHiveFile.
std::string machineHiveText() {
    std::error_code ec;
    if (!fs::exists(machineHiveFile(), ec)) return {};
    return readFile(machineHiveFile());
}

std::string machineText(const std::string& keyPath, const std::string& name) {
    // Parses the whole file on each call; a missing key or value yields "", the same as an empty
    // stored text, so the two cases can't be told apart here.
    const auto root = platform::parseHive(machineHiveText(), kMachineRoot);
    const platform::RegKey* key = platform::findKey(*root, splitKeyPath(keyPath));
    const platform::RegValue* value = key ? key->findValue(name) : nullptr;
    return value ? value->data : std::string();
}

// An empty list gives "".
std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

AppInstall::AppInstall(const fs::path& folder) : folder_(folder) { fs::create_directories(folder_); }

std::string AppInstall::folder() const { return withSlash(folder_); }

std::string AppInstall::operator/(const std::string& relative) const { return (folder_ / relative).string(); }

AppInstall& AppInstall::file(const std::string& relative, std::string_view version) {
    writeProgramFile(folder_ / relative, version);
    return *this;
}

AppInstall& AppInstall::progIni(const std::string& releaseVersion, const std::string& ini) {
    // Always two lines: the section header and the ReleaseVersion key.
    writeFile(folder_ / "etc" / ini, crlfLines({"[init]", "ReleaseVersion=" + releaseVersion}));
    return *this;
}

AppInstall& AppInstall::defaultCfg(const std::vector<std::string>& lines) {
    writeFile(defaultCfgPath(), crlfLines(lines));
    return *this;
}

AppInstall& AppInstall::web10(const std::string& manufacturers, const std::string& profilePaths) {
    return defaultCfg({"app.qz.data.profile=" + manufacturers, "app.qz.data.profile.path=" + profilePaths});
}

// The manufacturer key stays present but empty; in this generation the manufacturers are listed in
// the registration file that DataFolder::registration writes.
AppInstall& AppInstall::web11(const std::string& registrationFile, const std::string& profilePaths) {
    return defaultCfg({"app.qz.data.profile=", "app.qz.data.profile.path=" + profilePaths,
                       "app.qz.data.profile.registration=" + registrationFile});
}

AppInstall& AppInstall::dataProfile(const std::string& manufacturer, const std::string& dataFolder) {
    // Same writer as DataFolder::profile, so both kinds of profile file have identical content for
    // the same arguments.
    writeManufacturerProfile(folder_ / "etc/data" / (manufacturer + ".cfg"), dataFolder);
    return *this;
}

// The one location that defaultCfg, web10 and web11 all write to.
std::string AppInstall::defaultCfgPath() const { return (folder_ / "etc/startup/default.cfg").string(); }

DataFolder::DataFolder(const fs::path& folder) : folder_(folder) { fs::create_directories(folder_); }

std::string DataFolder::folder() const { return withSlash(folder_); }

std::string DataFolder::operator/(const std::string& relative) const { return (folder_ / relative).string(); }

DataFolder& DataFolder::series(const std::string& name) {
    // One line naming the series, so the file's name and its series= value match.
    writeFile(folder_ / "registry" / (name + ".cfg"), crlfLines({"series=" + name}));
    return *this;
}

DataFolder& DataFolder::profile(const std::string& manufacturer, const std::string& dataFolder) {
    writeManufacturerProfile(folder_ / "profiles" / (manufacturer + ".cfg"), dataFolder);
    return *this;
}

DataFolder& DataFolder::registration(const std::string& manufacturers) {
    writeFile(registrationPath(), crlfLines({"app.qz.data.profile=" + manufacturers}));
    return *this;
}

DataFolder& DataFolder::profilesFolder() {
    fs::create_directories(folder_ / "profiles");
    return *this;
}

DataFolder& DataFolder::tvr() {
    fs::create_directories(folder_ / "tvr");
    return *this;
}

DataFolder& DataFolder::installDb() {
    writeFile(folder_ / "install.db", "db");
    return *this;
}

std::string DataFolder::registrationPath() const { return (folder_ / "profiles/default.profiles").string(); }

void writeManufacturerProfile(const fs::path& file, const std::string& dataFolder) {
    writeFile(file, crlfLines({"[config]", "path=" + dataFolder}));
}

// lines_ holds every line written so far, starting with the section header; the constructor writes
// the file with the header alone.
HiCadFolder::HiCadFolder(const fs::path& folder) : folder_(folder), lines_{"[PFADE]"} {
    writeFile(folder_ / "hcsys.ini", crlfLines(lines_));
}

std::string HiCadFolder::folder() const { return withSlash(folder_); }

// The whole file is rewritten from lines_ on each call, so entries accumulate in call order:
// path("SYS", "/x") adds the line "/HICAD/SYS/=/x".
HiCadFolder& HiCadFolder::path(const std::string& code, const std::string& value) {
    lines_.push_back("/HICAD/" + code + "/=" + value);
    writeFile(folder_ / "hcsys.ini", crlfLines(lines_));
    return *this;
}

// env_ is set in the member initializer, before the list file is written; each program becomes one
// line ended by '\n', not CR LF like the configuration files.
RunningProcesses::RunningProcesses(const fs::path& listFile, const std::vector<std::string>& programs)
    : env_("ORV_PROCESS_LIST_FILE", listFile.c_str()) {
    std::string text;
    for (const std::string& program : programs) text += program + "\n";
    writeFile(listFile, text);
}

} // namespace orv::testing
