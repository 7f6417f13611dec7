/*
 * Two passes build one list: first the links under serial/by-id, then the plain ttyS, ttyUSB and
 * ttyACM nodes. Both record the canonical path of each device they reach in one shared set, so the
 * second pass leaves out what a stable name already covers; swapping the passes would lose the
 * stable names. An entry that passes the checks gets its vendor and model from Describe, which
 * turns to sysfs only when udev supplied neither. A missing directory or unreadable file counts as
 * no information, not as an error.
 */
#include "platform/serialdevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace tarnel {
namespace {

namespace fs = std::filesystem;

// Names compared with their digit runs as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    // For ttyS2 and ttyS10 the letters match one by one, then the runs 2 and 10 are compared as
    // numbers, so ttyS2 comes first where a plain string comparison would put ttyS10 first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Eighteen digits always fit an unsigned long long, so stoull cannot throw
            // out_of_range on a longer run.
            unsigned long long na = std::stoull(a.substr(i, std::min<size_t>(ei - i, 18)));
            unsigned long long nb = std::stoull(b.substr(j, std::min<size_t>(ej - j, 18)));
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // At least one name is used up here, so the shorter rest sorts first, and equal rests compare
    // as not less, which std::sort requires.
    return a.size() - i < b.size() - j;
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// stat follows links, so a by-id name is judged by its target and a dangling one fails; st then
// holds the device number that ReadUdev needs.
bool IsCharDevice(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

// udev writes "E:ID_MODEL=FT232R_USB_UART" with blanks as underscores; the database names
// ("..._FROM_DATABASE") keep their blanks and are preferred.
void ReadUdev(const TDeviceTree& tree, const struct stat& st, TSerialDevice& d) {
    std::ifstream in(tree.udevData + "/c" + std::to_string(::major(st.st_rdev)) + ":" +
                     std::to_string(::minor(st.st_rdev)));
    std::string line, vendor, model, vendorDb, modelDb;
    while (std::getline(in, line)) {
        // The equals sign in the prefix keeps ID_MODEL from also taking the ID_MODEL_FROM_DATABASE
        // line.
        auto take = [&](const char* key, std::string& into) {
            std::string prefix = std::string("E:") + key + "=";
            if (line.rfind(prefix, 0) == 0) into = line.substr(prefix.size());
        };
        take("ID_VENDOR", vendor);
        take("ID_MODEL", model);
        take("ID_VENDOR_FROM_DATABASE", vendorDb);
        take("ID_MODEL_FROM_DATABASE", modelDb);
    }
    std::replace(vendor.begin(), vendor.end(), '_', ' ');
    std::replace(model.begin(), model.end(), '_', ' ');
    d.vendor = vendorDb.empty() ? vendor : vendorDb;
    d.model = modelDb.empty() ? model : modelDb;
}

// The USB device above the tty in sysfs names its manufacturer and product.
void ReadSysfs(const TDeviceTree& tree, const std::string& name, TSerialDevice& d) {
    std::error_code ec;
    // Resolving the link first makes parent_path climb the real device tree; the walk tries this
    // directory and at most three above it, and a failed resolution skips it.
    fs::path dir = fs::canonical(tree.sys + "/class/tty/" + name + "/device", ec);
    for (int up = 0; !ec && up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
        std::string product = FirstLine((dir / "product").string());
        if (product.empty()) continue;
        d.vendor = FirstLine((dir / "manufacturer").string());
        d.model = product;
        return;
    }
}

void Describe(const TDeviceTree& tree, const struct stat& st, TSerialDevice& d) {
    ReadUdev(tree, st, d);
    if (d.vendor.empty() && d.model.empty())
        ReadSysfs(tree, fs::path(d.node).filename().string(), d);
}

}  // namespace

std::string TSerialDevice::Description() const {
    std::string name = fs::path(node).filename().string();
    std::string known = vendor;
    if (!model.empty()) known += (known.empty() ? "" : " ") + model;
    return known.empty() ? name : known + " (" + name + ")";
}

std::vector<TSerialDevice> ListSerialDevices(const TDeviceTree& tree) {
    std::vector<TSerialDevice> list;
    std::set<std::string> reached;
    std::error_code ec;

    std::vector<std::string> stable;
    for (const auto& e : fs::directory_iterator(tree.dev + "/serial/by-id", ec))
        stable.push_back(e.path().filename().string());
    std::sort(stable.begin(), stable.end(), NaturalLess);
    for (const std::string& name : stable) {
        TSerialDevice d;
        d.path = tree.dev + "/serial/by-id/" + name;
        struct stat st {};
        if (!IsCharDevice(d.path, st)) continue;
        fs::path link = fs::read_symlink(d.path, ec);
        // A relative link such as ../../ttyUSB0 is joined to /dev/serial/by-id and normalised to
        // /dev/ttyUSB0; a path that is no link names itself.
        d.node = ec ? d.path
                    : (link.is_absolute() ? link : (fs::path(d.path).parent_path() / link))
                          .lexically_normal()
                          .string();
        ec.clear();
        // When two stable names lead to one device, the first in natural order is kept.
        if (!reached.insert(Canonical(d.path)).second) continue;
        Describe(tree, st, d);
        list.push_back(d);
    }

    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree.dev, ec)) {
            std::string name = e.path().filename().string();
            // Only digits may follow the prefix, and at least one must: ttyS alone and ttySAC0 are
            // both passed over.
            if (name.rfind(prefix, 0) != 0 || name.size() == std::string_view(prefix).size() ||
                !std::all_of(name.begin() + long(std::string_view(prefix).size()), name.end(),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;
            names.push_back(name);
        }
        ec.clear();
        std::sort(names.begin(), names.end(), NaturalLess);
        for (const std::string& name : names) {
            TSerialDevice d;
            d.path = d.node = tree.dev + "/" + name;
            struct stat st {};
            if (!IsCharDevice(d.path, st)) continue;
            // A missing type file reads as empty rather than 0, so the port stays listed.
            if (std::string_view(prefix) == "ttyS" &&
                FirstLine(tree.sys + "/class/tty/" + name + "/type") == "0")
                continue;
            if (!reached.insert(Canonical(d.path)).second) continue;
            Describe(tree, st, d);
            list.push_back(d);
        }
    }
    return list;
}

}  // namespace tarnel
